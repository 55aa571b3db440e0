/*
 * Gives the real-host tests a table of the seventeen parameters a host must see, with their plain
 * ranges and defaults, and a gtest fixture parameterised by built format. The fixture loads the
 * built plug-in for its format, finds host parameters by id and converts plain values through the
 * table's minimum and maximum, so setPlain and plainValue need the id both in the table and in the
 * host's parameter list. The macro runs a suite once for each of the three built formats, each
 * instance named by formatLabel.
 */
#pragma once

#include "realhost/HostedPlugin.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The plug-in's parameters as a host must see them, in the plug-in's order.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // Plain range and default; plainValue maps a normalised 0..1 value linearly onto
    // minimum..maximum.
    float minimum, maximum, defaultValue;
    bool toggle;
};

inline const ExpectedParameter expectedParameters[] = {
    { "denoising_amount", "Denoising Amount", 0, 100, 25, false },
    { "eq_amount", "EQ Amoung", 0, 100, 50, false },
    { "compressor_amount", "Compressor Amount", 0, 100, 25, false },
    { "loudness_amount", "Loudness Amount", -20, 40, 0, false },
    { "denoising_toggle", "Denoising Switch", 0, 1, 1, true },
    { "eq_toggle", "EQ Switch", 0, 1, 1, true },
    { "compressor_toggle", "Compressor Switch", 0, 1, 1, true },
    { "loudness_toggle", "Loudness Switch", 0, 1, 1, true },
    { "autolevel_toggle", "Auto Level Switch", 0, 1, 0, true },
    { "lufs_target", "LUFS Target", 0, 3, 2, false },
    { "expert_toggle", "Expert Mode", 0, 1, 0, true },
    { "noise_expert", "Noise Expert", 0, 2, 1, false },
    { "eq_expert", "EQ Expert", 0, 2, 1, false },
    { "comp_expert", "Compressor Expert", 0, 2, 1, false },
    { "loudness_expert", "Loudness Expert", 0, 2, 1, false },
    { "bypass", "Bypass", 0, 1, 0, true },
    { "link_channels", "Link Channels", 0, 1, 1, true },
};

// Linear search by id; an id missing from the table throws std::invalid_argument carrying the id,
// so a misspelt id fails the test instead of reaching a parameter.
inline const ExpectedParameter& expectedParameter (const char* id)
{
    for (const auto& expected : expectedParameters)
        if (juce::String (expected.id) == id)
            return expected;
    throw std::invalid_argument (id);
}

// Every test runs against the built VST3 and both built LV2s.
class RealHost : public ::testing::TestWithParam<BuiltFormat>
{
protected:
    BuiltFormat format() const { return GetParam(); }

    // Returns null on failure but first records a non-fatal failure with the loader's error, so
    // each caller still needs its own ASSERT_NE before dereferencing.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int maximumBlockSize = 512)
    {
        juce::String error;
        auto plugin = loadBuiltPlugin (format(), sampleRate, maximumBlockSize, error);
        EXPECT_NE (plugin, nullptr) << formatLabel (format()) << ": " << error;
        return plugin;
    }

    // Throws std::runtime_error rather than returning null when the host does not list the id, so
    // callers may use the reference directly.
    juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const char* id)
    {
        auto* found = findParameter (plugin, format(), id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("host does not see parameter ") + id);
        return *found;
    }

    void setPlain (juce::AudioPluginInstance& plugin, const char* id, float value)
    {
        const auto& expected = expectedParameter (id);
        setPlainValue (parameter (plugin, id), value, expected.minimum, expected.maximum);
    }

    float plainValue (juce::AudioPluginInstance& plugin, const char* id)
    {
        const auto& expected = expectedParameter (id);
        // Example: loudness_amount at normalised 0.5 gives -20 + 0.5 * 60 = 10.
        return expected.minimum + parameter (plugin, id).getValue() * (expected.maximum - expected.minimum);
    }

    // Every layout the format offers: LV2 ports are fixed, one plug-in per layout.
    std::vector<int> channelCounts() const
    {
        // VST3 is tried both mono and stereo; each LV2 build has fixed ports, so only its default
        // channel count is used.
        return format() == BuiltFormat::vst3 ? std::vector<int> { 1, 2 } : std::vector<int> { defaultChannels (format()) };
    }
};

inline std::string formatTestName (const ::testing::TestParamInfo<BuiltFormat>& info)
{
    return formatLabel (info.param);
}

// Each suite given to this macro runs once for the VST3, the LV2 and the stereo LV2 build.
#define VB_FOR_EVERY_BUILT_PLUGIN(suite) \
    INSTANTIATE_TEST_SUITE_P (Built, suite, ::testing::Values (BuiltFormat::vst3, BuiltFormat::lv2, BuiltFormat::lv2Stereo), \
                              formatTestName)
