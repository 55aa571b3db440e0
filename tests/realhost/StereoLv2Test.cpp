#include "realhost/RealHostFixture.h"

#include <cmath>

namespace
{
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

// Two channels that differ, as a stereo voice recording does: the linked
// chain takes its gains from their mid signal, an unlinked one from each.
struct StereoRun
{
    juce::AudioBuffer<float> input = speechLikeNoise (2, 2 * 48000, 0.5f, 31);

    juce::AudioBuffer<float> through (BuiltFormat format, bool linked, int& latency)
    {
        juce::String error;
        auto plugin = loadBuiltPlugin (format, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            ADD_FAILURE() << formatLabel (format) << ": " << error;
            return {};
        }
        EXPECT_TRUE (useChannels (*plugin, 2));
        if (! linked)
            setPlainValue (*findParameter (*plugin, format, "link_channels"), 0.0f, 0.0f, 1.0f);
        prepare (*plugin, 48000.0, 512);
        auto output = runStream (*plugin, input, { 512 });
        latency = plugin->getLatencySamples();
        plugin->releaseResources();
        return output;
    }
};
} // namespace

// The stereo LV2 runs the stereo chain with its channels linked, exactly as
// the VST3 does on a stereo track, and reports the same latency.
TEST (StereoLv2, ProcessesLinkedLikeTheVst3OnAStereoTrack)
{
    StereoRun run;
    int lv2Latency = 0, vst3Latency = 0, unlinkedLatency = 0;
    const auto lv2 = run.through (BuiltFormat::lv2Stereo, true, lv2Latency);
    const auto vst3Linked = run.through (BuiltFormat::vst3, true, vst3Latency);
    const auto vst3Unlinked = run.through (BuiltFormat::vst3, false, unlinkedLatency);
    ASSERT_EQ (lv2.getNumChannels(), 2);

    EXPECT_EQ (lv2Latency, 3120);
    EXPECT_EQ (lv2Latency, vst3Latency);
    EXPECT_TRUE (allFinite (lv2));
    EXPECT_GT (lv2.getRMSLevel (1, 2 * lv2Latency, lv2.getNumSamples() - 2 * lv2Latency), 1.0e-3f) << "right channel silent";
    EXPECT_LT (largestDifference (lv2, vst3Linked), 1.0e-5f) << "the stereo LV2 differs from the linked stereo VST3";
    // Linking must make a difference on this material, or the match above proves nothing.
    EXPECT_GT (largestDifference (vst3Unlinked, vst3Linked), 1.0e-3f);
}
