/*
 * Checks the description from describeForAax against what the plug-in must publish to AAX hosts:
 * identity codes, flags, accepted stem-format pairs and their type IDs, refused pairs, and the
 * IDs, names and steps of its parameters. Two helpers derive expected values independently of the
 * description: the version code read from the VERSION file, and four-character codes packed into
 * integers. A processor from createProcessorForAax is also inspected directly for its bus counts,
 * bypass parameter and parameter names.
 */
#include "host/AaxDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

namespace
{
int versionCodeFromFile()
{
    // VB_SOURCE_DIR is a string literal, joined to the path at compile time.
    std::ifstream file (VB_SOURCE_DIR "/VERSION");
    std::string text;
    std::getline (file, text);
    juce::StringArray parts;
    parts.addTokens (juce::String (text).trim(), ".", "");
    // Anything other than three dot-separated parts gives -1, which cannot match any version code.
    if (parts.size() != 3)
        return -1;
    // Packs major, minor and patch one byte apart; 2.3.4, for example, gives 2 × 65536 + 3 × 256 +
    // 4 = 131844 (0x20304).
    return parts[0].getIntValue() * 65536 + parts[1].getIntValue() * 256 + parts[2].getIntValue();
}

// Packs four characters big-endian, with the first in the top byte, so "ABCD" gives 0x41424344;
// the cast to unsigned byte stops characters above 127 from sign-extending.
juce::uint32 fourCharCode (const char (&code)[5])
{
    return ((juce::uint32) (juce::uint8) code[0] << 24) | ((juce::uint32) (juce::uint8) code[1] << 16)
           | ((juce::uint32) (juce::uint8) code[2] << 8) | (juce::uint32) (juce::uint8) code[3];
}
} // namespace

TEST (AaxDescription, IdentityThatHostsAndProjectsStore)
{
    const auto description = describeForAax();
    EXPECT_EQ (description.name, "VoiceBrightener");
    EXPECT_EQ (description.packageName, "VoiceBrightener");
    EXPECT_EQ (description.manufacturer, "quillmark");
    EXPECT_EQ (description.manufacturerCode, fourCharCode ("Qxmk"));
    EXPECT_EQ (description.productCode, fourCharCode ("qxVB"));
    EXPECT_EQ (description.versionCode, 0x10107);
    // Ties the compiled code to the VERSION file, so changing one without the other fails here.
    EXPECT_EQ (description.versionCode, versionCodeFromFile()) << "VERSION and the compiled version code disagree";
    EXPECT_EQ (description.category, 0x81u) << "equalisation (0x01) and noise reduction (0x80)";
    EXPECT_EQ (description.effectIdentifier, "com.quillmark.voicebrightener");

    EXPECT_TRUE (description.canBypass);
    EXPECT_TRUE (description.multiMono);
    EXPECT_TRUE (description.audioSuite);
    EXPECT_FALSE (description.midiInput);
    EXPECT_FALSE (description.midiOutput);
    EXPECT_FALSE (description.sideChain);
}

TEST (AaxDescription, ProcessorBuiltForTheDescriptionMatchesTheIdentity)
{
    const auto processor = createProcessorForAax();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (processor->getName(), JucePlugin_Name);
    EXPECT_EQ (processor->getBusCount (true), 1) << "a second input bus would be offered as a side-chain";
    EXPECT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getBypassParameter(), nullptr) << "host bypass must arrive as processBlockBypassed";
}

// The wrapper offers every pair of standard stem formats; the host sees only
// the pairs the processor accepts, each as a real-time and an offline plug-in.
TEST (AaxDescription, OffersExactlyMonoAndStereoInBothProcessingKinds)
{
    const auto description = describeForAax();
    // Of the 324 candidate pairs, exactly two must survive negotiation.
    ASSERT_EQ (description.formats.size(), 2u);
    EXPECT_EQ (description.formats[0].input + " -> " + description.formats[0].output, "mono -> mono");
    EXPECT_EQ (description.formats[1].input + " -> " + description.formats[1].output, "stereo -> stereo");

    std::set<juce::int32> typeIds;
    for (const auto& format : description.formats)
    {
        // Each accepted layout has one bus per side, matching the single-bus processor.
        EXPECT_EQ (format.layout.inputBuses.size(), 1);
        EXPECT_EQ (format.layout.outputBuses.size(), 1);
        typeIds.insert (format.realTimeId);
        typeIds.insert (format.audioSuiteId);
    }
    // Two formats times two kinds gives four IDs; the set collapses duplicates, so any shared ID
    // leaves fewer than four.
    EXPECT_EQ (typeIds.size(), 4u) << "each format and processing kind needs its own plug-in type ID";
}

TEST (AaxDescription, RefusedPairsFindNoFormat)
{
    const auto processor = createProcessorForAax();
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set input, output; };
    // Mismatched channel counts and multichannel formats, every one of which must be refused.
    const Case cases[] = {
        { "mono -> stereo", Set::mono(), Set::stereo() },
        { "stereo -> mono", Set::stereo(), Set::mono() },
        { "5.1 -> 5.1", Set::create5point1() , Set::create5point1() },
        { "LCR -> LCR", Set::createLCR(), Set::createLCR() },
        { "7.1 -> 7.1", Set::create7point1(), Set::create7point1() },
        { "ambisonic 1 -> ambisonic 1", Set::ambisonic (1), Set::ambisonic (1) },
    };
    for (const auto& c : cases)
    {
        // A fresh layout for each case, since negotiateMainLayout writes it only on success.
        juce::AudioProcessor::BusesLayout layout;
        EXPECT_FALSE (negotiateMainLayout (*processor, c.input, c.output, layout)) << c.name;
    }
}

// The wrapper publishes every processor parameter under its ID, then its own
// Master Bypass. AAX truncates IDs and names to 31 characters, so longer ones
// would collide or be cut in the host.
TEST (AaxDescription, ParametersPublishedUnderStableIdsThenMasterBypass)
{
    const auto description = describeForAax();
    const char* expectedIds[] = { "denoising_amount", "eq_amount", "compressor_amount", "loudness_amount",
                                  "denoising_toggle", "eq_toggle", "compressor_toggle", "loudness_toggle",
                                  "autolevel_toggle", "lufs_target", "expert_toggle", "noise_expert", "eq_expert",
                                  "comp_expert", "loudness_expert", "bypass", "link_channels", "MasterBypass" };
    // 17 processor parameters plus MasterBypass, in publication order.
    ASSERT_EQ (description.parameters.size(), std::size (expectedIds));

    const auto processor = createProcessorForAax();
    std::set<juce::String> truncatedIds;
    for (size_t i = 0; i < description.parameters.size(); ++i)
    {
        const auto& published = description.parameters[i];
        SCOPED_TRACE (published.id);
        EXPECT_EQ (published.id, expectedIds[i]);
        EXPECT_LE (published.id.length(), 31);
        // Compares the first 31 characters, as a host would see them; insert returns false when
        // the prefix repeats.
        EXPECT_TRUE (truncatedIds.insert (published.id.substring (0, 31)).second) << "duplicate ID";
        EXPECT_TRUE (published.automatable);
        EXPECT_FALSE (published.shortName.isEmpty());
        // Skips the last entry, MasterBypass, which has no processor parameter; comparing with the
        // name read up to 1024 characters fails for any name longer than 31.
        if (i + 1 < description.parameters.size())
            EXPECT_EQ (published.name, processor->getParameters()[(int) i]->getName (1024)) << "name cut at 31 characters";
    }
    EXPECT_EQ (description.parameters.back().name, "Master Bypass");
}

// Switches must reach the host as two-state controls and the expert choices
// with their three steps. (JUCE publishes float parameters, "lufs_target"
// included, as continuous without steps, and its int parameters as continuous
// with steps.)
TEST (AaxDescription, SwitchesAndExpertChoicesAreStepped)
{
    const auto description = describeForAax();
    struct Case { const char* id; int steps; bool discrete; };
    const Case cases[] = {
        { "denoising_toggle", 2, true }, { "autolevel_toggle", 2, true }, { "bypass", 2, true },
        { "link_channels", 2, true },    { "MasterBypass", 2, true },
        { "noise_expert", 3, false },    { "loudness_expert", 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Looks each case up by ID rather than by position, so the case order does not matter.
        const auto found = std::find_if (description.parameters.begin(), description.parameters.end(),
                                         [&] (const PublishedParameter& p) { return p.id == c.id; });
        ASSERT_NE (found, description.parameters.end());
        EXPECT_EQ (found->numSteps, c.steps);
        // The flag is checked only where it must be true, so the discrete flag of the expert
        // choices is left unchecked.
        if (c.discrete)
            EXPECT_TRUE (found->discrete);
    }
}
