/*
 * Checks the plug-in's saved-state blob: a little-endian magic word, a little-endian length, one
 * line of XML under a Talkwerks root, then a zero byte. Tests save from one ProcessorFixture and
 * restore into another through getStateInformation and setStateInformation, then compare every
 * parameter's normalised value. They also check that a restore clamps values, resets missing
 * entries, ignores unknown ones and survives an overstated length. A blob that is rejected must
 * leave every value untouched. Hand-built blobs come from StateBlob::write, so they carry the same
 * header as saved ones.
 */
#include "ProcessorFixture.h"
#include "processor/StateBlob.h"

#include <random>

namespace
{
// Saves the processor as a host would; the blob is what setStateInformation later receives.
juce::MemoryBlock saveState (VocalixAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Wraps any XML text in the blob header, so restore rules can be tested without a full saved
// state.
juce::MemoryBlock blobWithXml (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    juce::MemoryBlock block;
    StateBlob::write (*xml, block);
    return block;
}

// Reads four bytes at offset as a little-endian unsigned word; callers must make sure the blob
// holds offset + 4 bytes, as the first test does before reading.
juce::uint32 readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// Normalised values in the processor's parameter order, so two vectors compare equal only when
// every parameter matches.
std::vector<float> allValues (VocalixAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (StateBlob, HeaderLengthXmlAndTrailingZero)
{
    ProcessorFixture fixture;
    fixture.set ("eq_amount", 71.5f);
    const auto blob = saveState (fixture.processor);

    // Eight header bytes plus the terminating zero make nine the smallest possible blob.
    ASSERT_GE (blob.getSize(), 9u);
    EXPECT_EQ (readLE32 (blob, 0), 0x21324356u);
    // The length word counts only the XML text: a 100-character document gives a 109-byte blob and
    // a length of 100.
    EXPECT_EQ (readLE32 (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // The text starts after the eight header bytes and stops before the trailing zero.
    const juce::String text (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n')) << "the XML is written on one line";
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Talkwerks"));
    // Each saved parameter is one child element, so this count is the number of saved parameters.
    EXPECT_EQ (xml->getNumChildElements(), 17);
    auto* eq = xml->getChildByAttribute ("id", "eq_amount");
    ASSERT_NE (eq, nullptr);
    EXPECT_FLOAT_EQ ((float) eq->getDoubleAttribute ("value"), 71.5f);
}

TEST (StateBlob, DefaultsRoundTripIntoAFreshInstance)
{
    ProcessorFixture source;
    const auto blob = saveState (source.processor);

    // Values moved off their defaults before the restore show that it overwrites them rather than
    // leaving them.
    ProcessorFixture target;
    target.set ("lufs_target", 0.0f);
    target.set ("noise_expert", 2.0f);
    target.set ("bypass", 1.0f);
    target.processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (allValues (target.processor), allValues (source.processor));
    // lufs_target was set to 0 before the restore and reads 2 after it, the value the fresh source
    // instance saved.
    EXPECT_FLOAT_EQ (target.get ("lufs_target"), 2.0f);
    for (auto* id : { "noise_expert", "eq_expert", "comp_expert", "loudness_expert" })
        EXPECT_FLOAT_EQ (target.get (id), 1.0f) << id;
}

TEST (StateBlob, ChangedValuesRoundTrip)
{
    ProcessorFixture source;
    source.set ("denoising_amount", 83.2f);
    source.set ("loudness_amount", -7.5f);
    source.set ("autolevel_toggle", 1.0f);
    source.set ("comp_expert", 0.0f);
    const auto blob = saveState (source.processor);

    // The target starts at defaults, so equality shows each changed value travelled through the
    // blob.
    ProcessorFixture target;
    target.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (allValues (target.processor), allValues (source.processor));
}

// A restore replaces the whole state: missing entries return to their
// defaults, out-of-range values are clamped, unknown entries change nothing.
TEST (StateBlob, RestoreRules)
{
    struct Case
    {
        const char* xml;
        const char* id;
        float expected;
    };
    // Each case restores one XML document into a fixture whose denoising_amount, bypass and
    // compressor_amount were moved off their defaults, then checks one parameter. For example,
    // lufs_target 7 comes back as 3 and loudness_amount -50 as -20, while denoising_amount, absent
    // from the XML, reads 25 rather than the 60 set before.
    const Case cases[] = {
        { R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)", "eq_amount", 80.0f },
        { R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)", "denoising_amount", 25.0f },
        { R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)", "bypass", 0.0f },
        { R"(<Talkwerks><PARAM id="lufs_target" value="7"/></Talkwerks>)", "lufs_target", 3.0f },
        { R"(<Talkwerks><PARAM id="loudness_amount" value="-50"/></Talkwerks>)", "loudness_amount", -20.0f },
        { R"(<Talkwerks><PARAM id="noise_expert" value="9"/></Talkwerks>)", "noise_expert", 2.0f },
        { R"(<Talkwerks><PARAM id="no_such_thing" value="3"/><PARAM id="eq_amount" value="80"/></Talkwerks>)", "compressor_amount", 25.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.xml) + " -> " + c.id);
        ProcessorFixture fixture;
        fixture.set ("denoising_amount", 60.0f);
        fixture.set ("bypass", 1.0f);
        fixture.set ("compressor_amount", 3.0f);
        const auto blob = blobWithXml (c.xml);
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (fixture.get (c.id), c.expected);
    }
}

TEST (StateBlob, LengthLongerThanTheDataIsCutToTheData)
{
    auto blob = blobWithXml (R"(<Talkwerks><PARAM id="eq_amount" value="12"/></Talkwerks>)");
    auto* bytes = static_cast<unsigned char*> (blob.getData());
    // Only the length word changes, so the XML and trailing zero are still complete and the
    // restore can still find eq_amount.
    bytes[4] = 0xff; bytes[5] = 0xff; bytes[6] = 0x00; bytes[7] = 0x00; // 65535 declared

    ProcessorFixture fixture;
    fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (fixture.get ("eq_amount"), 12.0f);
}

TEST (StateBlob, BadBlobsLeaveEveryParameterUnchanged)
{
    const auto good = blobWithXml (R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)");
    // Copies the valid blob and changes one byte, leaving the rest well formed.
    auto withByte = [&] (size_t offset, unsigned char value)
    {
        juce::MemoryBlock copy (good);
        static_cast<unsigned char*> (copy.getData())[offset] = value;
        return copy;
    };
    // Writes the length word little-endian, byte by byte: 0x80000000 puts 0x80 in byte 7, which
    // makes the word negative when read as a signed int.
    auto withLength = [&] (juce::uint32 length)
    {
        juce::MemoryBlock copy (good);
        auto* bytes = static_cast<unsigned char*> (copy.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (unsigned char) ((length >> (8 * i)) & 0xff);
        return copy;
    };

    // The 8-byte case has a header but no text or terminator, and the "not XML" blob is well
    // framed with a length of 5.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "wrong root", blobWithXml (R"(<Other><PARAM id="eq_amount" value="80"/></Other>)") },
        { "wrong magic", withByte (0, 0x57) },
        { "declared length 0", withLength (0) },
        { "declared length negative", withLength (0x80000000u) },
        { "not XML", [] { juce::MemoryBlock b; juce::MemoryOutputStream out (b, false); out.writeInt (0x21324356); out.writeInt (5); out.write ("hello", 5); out.writeByte (0); return b; }() },
        { "too short", juce::MemoryBlock (good.getData(), 8) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        ProcessorFixture fixture;
        // 33 differs from the 80 in the good blob, so a partly applied restore would show up.
        fixture.set ("eq_amount", 33.0f);
        fixture.set ("link_channels", 0.0f);
        const auto before = allValues (fixture.processor);
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (fixture.processor), before);
    }
}

TEST (StateBlob, RandomBytesNeverCrash)
{
    ProcessorFixture fixture;
    const auto good = saveState (fixture.processor);
    // A fixed seed makes every run mutate the blob the same way, so a failure can be reproduced.
    std::mt19937 random (1234);

    for (int trial = 0; trial < 300; ++trial)
    {
        juce::MemoryBlock blob (good);
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        // Between 1 and 20 bytes anywhere in the blob, header included, are overwritten.
        const int flips = 1 + (int) (random() % 20);
        for (int i = 0; i < flips; ++i)
            bytes[random() % blob.getSize()] = (unsigned char) random();
        if (trial % 3 == 0) // also pure noise with a valid header
            for (size_t i = 8; i < blob.getSize(); ++i)
                bytes[i] = (unsigned char) random();
        // The size passed in ranges from 0 to the whole blob, so most trials also truncate it.
        const int size = (int) (random() % (blob.getSize() + 1));
        fixture.processor.setStateInformation (blob.getData(), size);
    }

    // Whatever the restores accepted, every normalised value must still lie between 0 and 1.
    for (auto* parameter : fixture.processor.getParameters())
    {
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
}

// The fuzzer's seeds (tests/fuzz/state-corpus) must stay real saved states.
TEST (StateBlob, FuzzerSeedsAreStatesThePluginRestores)
{
    // ASSERT_TRUE inside the lambda returns only from the lambda, so the restore is skipped when
    // the seed file cannot be read.
    auto restoreSeed = [] (VocalixAudioProcessor& processor, const char* name)
    {
        juce::MemoryBlock seed;
        ASSERT_TRUE (juce::File (VB_SOURCE_DIR "/tests/fuzz/state-corpus").getChildFile (name).loadFileAsData (seed));
        processor.setStateInformation (seed.getData(), (int) seed.getSize());
    };
    ProcessorFixture fresh;
    ProcessorFixture fixture;
    fixture.set ("eq_amount", 33.0f);
    // eq_amount was moved off its default first, so matching a fresh instance shows the seed sets
    // every parameter back.
    restoreSeed (fixture.processor, "defaults.bin");
    EXPECT_EQ (allValues (fixture.processor), allValues (fresh.processor));

    restoreSeed (fixture.processor, "changed.bin");
    // -7.5 is the loudness_amount that ChangedValuesRoundTrip also sets and saves.
    EXPECT_FLOAT_EQ (fixture.get ("loudness_amount"), -7.5f);
    EXPECT_FLOAT_EQ (fixture.get ("link_channels"), 0.0f);
}
