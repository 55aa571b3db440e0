/*
 * Feeds VocalixAudioProcessor::setStateInformation hand-built saved-state blobs and checks which
 * parameters change. blobWithText wraps XML text in the binary layout of a saved state, allValues
 * snapshots every parameter's normalised value, and touchSettings first moves several parameters
 * off their defaults so that both a kept value and a reset show. Each case calls touchSettings,
 * restores a blob, then compares single parameters or the whole snapshot.
 */
#include "ProcessorFixture.h"

#include <cmath>
#include <string>

// A damaged project file or a value that is not a number must never cost the
// user a setting: what cannot be used leaves the parameter as it was.
namespace
{
// Mirrors the layout JUCE's AudioProcessor::copyXmlToBinary writes: a header number, the text
// length as a little-endian 32-bit int, the text, then a zero byte that the length does not count.
juce::MemoryBlock blobWithText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

// Normalised values in getParameters order, so comparing two snapshots compares every parameter at
// once.
std::vector<float> allValues (VocalixAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Settings that differ from every default, so a reset shows.
void touchSettings (ProcessorFixture& fixture)
{
    // The checks read these back: eq_amount 33, bypass 1, lufs_target 0 and noise_expert 2 must
    // survive unusable text, while compressor_amount 3 and denoising_amount 60 must return to
    // their default of 25 when a blob omits them.
    fixture.set ("eq_amount", 33.0f);
    fixture.set ("denoising_amount", 60.0f);
    fixture.set ("compressor_amount", 3.0f);
    fixture.set ("bypass", 1.0f);
    fixture.set ("lufs_target", 0.0f);
    fixture.set ("noise_expert", 2.0f);
    fixture.set ("link_channels", 0.0f);
}

// Reads each parameter by its ID and holds it to its own NormalisableRange; a parameter that is
// not a RangedAudioParameter fails the test outright.
void expectAllFiniteAndInRange (ProcessorFixture& fixture)
{
    for (auto* parameter : fixture.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto range = ranged->getNormalisableRange();
        const float value = fixture.get (ranged->getParameterID().toRawUTF8());
        EXPECT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        EXPECT_GE (value, range.start) << ranged->getParameterID();
        EXPECT_LE (value, range.end) << ranged->getParameterID();
    }
}

// Prefix for most documents; some cases leave it out or repeat it.
const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
} // namespace

// Text that is not one finite number leaves that parameter as it was; the
// blob's other entries still apply, and parameters it lacks take their defaults.
TEST (DamagedState, ValuesThatAreNotFiniteNumbersKeepTheParameter)
{
    // Covers NaN and infinity spellings, blank text, trailing letters, hex, an overflow, a cut
    // exponent and a doubled sign; 1e400 must fail here while 1e300 clamps in the last test,
    // because 1e400 overflows even a double.
    const char* values[] = { "NaN", "nan", "-nan", "inf", "-inf", "Infinity", "\xe2\x88\x9e" /* ∞ */,
                             "", "  ", "abc", "12abc", "0x10", "1e400", "1.5e", "--1", "nan(0x7)" };
    ProcessorFixture fixture; // one instance for all cases: building one loads the models
    for (const char* value : values)
    {
        SCOPED_TRACE (std::string ("value \"") + value + "\"");
        // Restoring the touched values every round keeps one case's outcome from deciding the
        // next.
        touchSettings (fixture);
        const std::string v = value;
        // Four parameters get the bad text, denoising_amount gets a usable 70 and the rest are
        // absent, so one blob shows keeping, applying and defaulting side by side.
        const auto blob = blobWithText (declaration + "<Talkwerks>"
                                        + "<PARAM id=\"bypass\" value=\"" + v + "\"/>"
                                        + "<PARAM id=\"lufs_target\" value=\"" + v + "\"/>"
                                        + "<PARAM id=\"eq_amount\" value=\"" + v + "\"/>"
                                        + "<PARAM id=\"noise_expert\" value=\"" + v + "\"/>"
                                        + "<PARAM id=\"denoising_amount\" value=\"70\"/>"
                                        + "</Talkwerks>");
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_FLOAT_EQ (fixture.get ("bypass"), 1.0f);
        EXPECT_FLOAT_EQ (fixture.get ("lufs_target"), 0.0f);
        EXPECT_FLOAT_EQ (fixture.get ("eq_amount"), 33.0f);
        EXPECT_FLOAT_EQ (fixture.get ("noise_expert"), 2.0f);
        EXPECT_FLOAT_EQ (fixture.get ("denoising_amount"), 70.0f);
        EXPECT_FLOAT_EQ (fixture.get ("compressor_amount"), 25.0f) << "missing entries return to their default";
        // Whatever was kept or defaulted must still be finite and inside its range.
        expectAllFiniteAndInRange (fixture);

        // What is saved next is a blob that restores the same values.
        juce::MemoryBlock saved;
        fixture.processor.getStateInformation (saved);
        const auto restored = allValues (fixture.processor);
        // Moving the settings away again means the snapshots can only match if the saved blob sets
        // every value back.
        touchSettings (fixture);
        fixture.processor.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (allValues (fixture.processor), restored);
    }
}

// Blobs with the right header whose text is not a well-formed saved state,
// or that name no parameter with a usable value, leave every parameter
// unchanged. Several of these JUCE's own parser accepts as a tree without
// entries, which would reset every parameter to its default.
TEST (DamagedState, DocumentsThatAreNotSavedStatesChangeNothing)
{
    // A valid entry sits inside most broken documents, so accepting any of them would set
    // eq_amount to 80 and show in the snapshot.
    const std::string entry = R"(<PARAM id="eq_amount" value="80"/>)";
    const std::pair<const char*, std::string> cases[] = {
        { "root never closed", declaration + "<Talkwerks" },
        { "root never closed, attributes follow", declaration + R"(<Talkwerks id="eq_amount" value="80")" },
        { "root never closed, markup follows", declaration + "<Talkwerks>" + entry + R"(<PARAM id="bypass" <x y="1"/>)" },
        { "closed by another element's tag", declaration + "<Talkwerks>" + entry + "</Other>" },
        { "child closed by the root's tag", declaration + "<Talkwerks><PARAM id=\"eq_amount\" value=\"80\"></Talkwerks>" },
        { "text after the root", declaration + "<Talkwerks>" + entry + "</Talkwerks><Talkwerks>" },
        { "second declaration", declaration + declaration + "<Talkwerks>" + entry + "</Talkwerks>" },
        { "duplicate attribute", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="80" value="1"/></Talkwerks>)" },
        { "unquoted attribute", declaration + R"(<Talkwerks><PARAM id="eq_amount" value=80/></Talkwerks>)" },
        { "unknown entity", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="8&zero;"/></Talkwerks>)" },
        { "reference to character 0", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="&#0;80"/></Talkwerks>)" },
        { "control character", declaration + "<Talkwerks>\x01" + entry + "</Talkwerks>" },
        { "invalid UTF-8", declaration + "<Talkwerks><PARAM id=\"eq_amount\" value=\"80\xc3\"/></Talkwerks>" },
        { "unterminated comment", declaration + "<Talkwerks>" + entry + "<!-- </Talkwerks>" },
        { "document type declaration", declaration + "<!DOCTYPE Talkwerks><Talkwerks>" + entry + "</Talkwerks>" },
        { "nested deeper than any saved state",
          declaration + "<Talkwerks>" + entry + [] {
              // Forty nested empty elements, where a saved state holds only the root and its PARAM
              // entries.
              std::string open, close;
              for (int i = 0; i < 40; ++i) { open += "<a>"; close += "</a>"; }
              return open + close;
          }() + "</Talkwerks>" },
        { "empty root", declaration + "<Talkwerks/>" },
        { "no parameter it knows", declaration + R"(<Talkwerks><PARAM id="no_such_thing" value="3"/></Talkwerks>)" },
        { "no usable value", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="nan"/><PARAM id="bypass"/></Talkwerks>)" },
        { "only a declaration", declaration },
    };

    ProcessorFixture fixture;
    touchSettings (fixture);
    // One snapshot taken after touchSettings is the reference for every case, since each case
    // touches the same values again first.
    const auto before = allValues (fixture.processor);
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        touchSettings (fixture); // each case starts from the same settings
        const auto blob = blobWithText (text);
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (fixture.processor), before);
    }
}

// What well-formed XML allows, and hand-edited or older states may hold, still restores.
TEST (DamagedState, WellFormedVariationsStillRestore)
{
    // In the trailing-zero case the declared length covers the zero and the junk after it, so the
    // reader must end the text at the first zero byte.
    const std::pair<const char*, std::string> cases[] = {
        { "no declaration", R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)" },
        { "white space and line breaks", declaration + "\r\n<Talkwerks >\n  <PARAM  id = 'eq_amount'\tvalue=\"80\" />\n</Talkwerks >\n" },
        { "comment, CDATA and text inside", declaration + R"(<Talkwerks><!-- a note --><![CDATA[<x>]]>text<PARAM id="eq_amount" value="80"/></Talkwerks>)" },
        { "value with spaces and a plus sign", declaration + R"(<Talkwerks><PARAM id="eq_amount" value=" +80 "/></Talkwerks>)" },
        { "value with an exponent", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="8.0e1"/></Talkwerks>)" },
        { "value through character references", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="&#56;&#x30;"/></Talkwerks>)" },
        { "explicit end tags", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="80"></PARAM></Talkwerks>)" },
        { "trailing zero inside the declared length", declaration + R"(<Talkwerks><PARAM id="eq_amount" value="80"/></Talkwerks>)" + std::string (1, '\0') + "junk" },
    };

    ProcessorFixture fixture;
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        touchSettings (fixture);
        const auto blob = blobWithText (text);
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        // Every variant sets eq_amount to 80 through a different spelling or layout.
        EXPECT_FLOAT_EQ (fixture.get ("eq_amount"), 80.0f);
        EXPECT_FLOAT_EQ (fixture.get ("denoising_amount"), 25.0f) << "missing entries return to their default";
    }
}

// Finite values beyond the range are clamped, however large.
TEST (DamagedState, HugeFiniteValuesAreClamped)
{
    // 3.4e39 is beyond the largest float, about 3.4e38, yet still counts as finite and clamps to
    // 100; the eq_amount range runs from 0 to 100.
    const std::pair<const char*, float> cases[] = { { "1e300", 100.0f }, { "-1e300", 0.0f }, { "3.4e39", 100.0f } };
    ProcessorFixture fixture;
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        touchSettings (fixture);
        const auto blob = blobWithText (declaration + "<Talkwerks><PARAM id=\"eq_amount\" value=\"" + value + "\"/></Talkwerks>");
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (fixture.get ("eq_amount"), expected);
    }
}
