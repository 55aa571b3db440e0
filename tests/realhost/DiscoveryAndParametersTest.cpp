#include "realhost/RealHostFixture.h"

#include <cmath>
#include <iostream>

namespace
{
class Discovery : public RealHost {};
class Parameters : public RealHost {};

// What JUCE's VST3 host derives from the plug-in's component class ID, which
// the VST3 wrapper builds from two fixed words and the manufacturer and
// plug-in codes. Hosts find saved instances by this ID: it must never change.
int expectedVst3UniqueId()
{
    const juce::uint32 classId[] = { 0xABCDEF01u, 0x9182FAEBu, 0x51786d6bu /* Qxmk */, 0x71785642u /* qxVB */ };
    juce::uint32 hash = 0;
    for (const auto word : classId)
        hash = hash * 31u + word;
    return (int) hash;
}

// The host shows parameter values as text; its number is what the plug-in means.
float shownNumber (juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 64).retainCharacters ("-0123456789.").getFloatValue();
}
} // namespace

TEST_P (Discovery, ScanFindsOnePlugInWithItsIdentity)
{
    const auto found = scanBuiltPlugin (format());
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];
    std::cout << formatLabel (format()) << " scan: name '" << description.name << "', manufacturer '"
              << description.manufacturerName << "', version '" << description.version << "', category '"
              << description.category << "', identifier '" << description.fileOrIdentifier << "', "
              << description.numInputChannels << " in / " << description.numOutputChannels << " out\n";

    EXPECT_EQ (description.name, pluginName (format()));
    EXPECT_EQ (description.manufacturerName, "quillmark");
    EXPECT_EQ (description.pluginFormatName, hostFormatName (format()));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, defaultChannels (format()));
    EXPECT_EQ (description.numOutputChannels, defaultChannels (format()));
    if (format() == BuiltFormat::vst3)
    {
        EXPECT_EQ (description.version, VB_VERSION_STRING);
        EXPECT_EQ (description.category, "Fx|Restoration|EQ");
        EXPECT_EQ (description.uniqueId, expectedVst3UniqueId()) << "component class ID not built from Qxmk and qxVB";
    }
    else
    {
        EXPECT_EQ (description.fileOrIdentifier, format() == BuiltFormat::lv2 ? VB_LV2_URI : VB_LV2_STEREO_URI);
    }
}

TEST_P (Discovery, InstanceReportsNoMidiAndAnEditor)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), pluginName (format()));
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), defaultChannels (format()));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), defaultChannels (format()));
}

// Layouts a host may ask for: mono and stereo in and out where the format can
// change its channels at all, otherwise the one layout its ports have.
TEST_P (Discovery, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set input, output; bool vst3, lv2, lv2Stereo; };
    const Case cases[] = {
        { "mono -> mono", Set::mono(), Set::mono(), true, true, false },
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true, false, true },
        { "mono -> stereo", Set::mono(), Set::stereo(), false, false, false },
        { "stereo -> mono", Set::stereo(), Set::mono(), false, false, false },
        { "5.1 -> 5.1", Set::create5point1(), Set::create5point1(), false, false, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        const bool expected = format() == BuiltFormat::vst3 ? c.vst3 : format() == BuiltFormat::lv2 ? c.lv2 : c.lv2Stereo;
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), expected) << c.name;
    }
}

// Hosts keep automation and projects by parameter identifier; names appear in
// automation lists. The VST3 host sees the plug-in's order; an LV2 host gets
// the parameters as an unordered set (JUCE's host sorts them by URI).
TEST_P (Parameters, IdentifiersNamesRangesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    auto* hostBypass = plugin->getBypassParameter();

    for (auto* parameter : parameters)
        std::cout << formatLabel (format()) << " parameter " << parameter->getParameterIndex() << ": '"
                  << parameter->getName (100) << "' id "
                  << dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter)->getParameterID()
                  << (parameter == hostBypass ? " (host bypass)" : "") << "\n";

    EXPECT_EQ (parameters.size(), (int) std::size (expectedParameters) + (hostBypass != nullptr ? 1 : 0));
    ASSERT_NE (hostBypass, nullptr) << "no bypass control for the host: host bypass would not be latency-compensated";

    int index = 0;
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.id);
        auto* hosted = findParameter (*plugin, format(), expected.id);
        ASSERT_NE (hosted, nullptr) << "expected host ID " << hostParameterId (format(), expected.id);
        EXPECT_EQ (hosted->getName (100), expected.name);
        EXPECT_NE (hosted, hostBypass);
        if (format() == BuiltFormat::vst3)
            EXPECT_EQ (hosted->getParameterIndex(), index++) << "VST3 hosts list parameters in the plug-in's order";

        const float range = expected.maximum - expected.minimum;
        EXPECT_NEAR (hosted->getDefaultValue(), (expected.defaultValue - expected.minimum) / range, 1.0e-6f);
        EXPECT_NEAR (hosted->getValue(), hosted->getDefaultValue(), 1.0e-6f) << "a new instance starts at the defaults";
        if (expected.toggle)
        {
            EXPECT_EQ (hosted->getNumSteps(), 2);
        }
        else
        {
            EXPECT_NEAR (shownNumber (*hosted, 0.0f), expected.minimum, 1.0e-3f);
            EXPECT_NEAR (shownNumber (*hosted, 1.0f), expected.maximum, 1.0e-3f);
        }
    }
}

// Values a host writes come back unchanged when it reads them, in plain units.
TEST_P (Parameters, HostWrittenValuesReadBack)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 512);
    const std::pair<const char*, float> values[] = {
        { "denoising_amount", 80.0f }, { "loudness_amount", -12.5f }, { "lufs_target", 1.0f },
        { "noise_expert", 2.0f },      { "eq_toggle", 0.0f },         { "link_channels", 0.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (*plugin, id, value);

    // Plug-ins apply host changes at the next block (LV2 delivers them with it).
    juce::AudioBuffer<float> block (plugin->getTotalNumInputChannels(), 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);

    for (const auto& [id, value] : values)
    {
        EXPECT_NEAR (plainValue (*plugin, id), value, 1.0e-3f) << id;
        const auto shown = shownNumber (parameter (*plugin, id), parameter (*plugin, id).getValue());
        if (! expectedParameter (id).toggle)
            EXPECT_NEAR (shown, value, 1.0e-3f) << id << " shown as " << parameter (*plugin, id).getCurrentValueAsText();
    }
    plugin->releaseResources();
}

VB_FOR_EVERY_BUILT_PLUGIN (Discovery);
VB_FOR_EVERY_BUILT_PLUGIN (Parameters);
