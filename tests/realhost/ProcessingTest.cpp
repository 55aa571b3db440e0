#include "realhost/RealHostFixture.h"

#include <cmath>

namespace
{
class Latency : public RealHost {};
class Processing : public RealHost {};

// Block sizes a host may use, including single samples and odd sizes; the
// largest equals the size announced in prepareToPlay.
const std::vector<int> awkwardBlockSizes { 1, 7, 64, 127, 480, 511, 512, 1000, 4096, 3, 1, 2049 };
constexpr int largestBlock = 4096;

// After a prepare, the first hop of 1024 samples that leaves the chain fades in.
constexpr int fadeIn = 1024;

int latencyAfterFirstBlock (juce::AudioPluginInstance& plugin, double sampleRate)
{
    prepare (plugin, sampleRate, 512);
    // An LV2 plug-in reports its latency through an output port written while it runs.
    juce::AudioBuffer<float> block (plugin.getTotalNumInputChannels(), 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    return plugin.getLatencySamples();
}
} // namespace

TEST_P (Latency, ReportedAtEachHostRate)
{
    struct Case { double rate; int latency; };
    // At 96 kHz: 3120 samples of the 48 kHz core plus the rate converters' own delay.
    const Case cases[] = { { 44100.0, 3120 }, { 48000.0, 3120 }, { 96000.0, 6251 } };

    for (const auto& c : cases)
    {
        auto plugin = load (c.rate);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (latencyAfterFirstBlock (*plugin, c.rate), c.latency) << "new instance at " << c.rate;
    }

    // A project whose rate changes re-prepares the same instance.
    auto plugin = load (44100.0);
    ASSERT_NE (plugin, nullptr);
    for (const auto& c : { cases[0], cases[2], cases[1] })
    {
        EXPECT_EQ (latencyAfterFirstBlock (*plugin, c.rate), c.latency) << "re-prepared at " << c.rate;
        plugin->releaseResources();
    }
}

// What the host compensates must be the delay the audio really has. At rates
// other than 44.1 and 48 kHz the chain runs behind rate converters, so the
// delay is measured on band-limited audio by where it best lines up.
TEST_P (Latency, ReportedLatencyIsTheRealDelay)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = load (rate, 512);
        ASSERT_NE (plugin, nullptr);
        setPlain (*plugin, "bypass", 1.0f);
        prepare (*plugin, rate, 512);
        const auto input = speechLikeNoise (1, (int) rate, 0.25f, 9);
        const auto output = runStream (*plugin, input, { 512 });
        const int latency = plugin->getLatencySamples();
        const int from = latency + 4 * fadeIn;
        EXPECT_EQ (bestLag (output, input, 0, from, input.getNumSamples(), latency - 64, latency + 64), latency);
        plugin->releaseResources();
    }
}

// With its own bypass on, the chain is a pure delay of the reported latency,
// whatever the host's block sizes: any lost, repeated or shifted sample shows.
TEST_P (Processing, AnyBlockSizesKeepTheStreamIntact)
{
    for (const int channels : channelCounts())
        for (const bool offline : { false, true })
        {
            SCOPED_TRACE (juce::String (channels) + (offline ? " channels, offline" : " channels, real-time"));
            auto plugin = load (48000.0, largestBlock);
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (useChannels (*plugin, channels));
            plugin->setNonRealtime (offline);
            setPlain (*plugin, "bypass", 1.0f);
            prepare (*plugin, 48000.0, largestBlock);

            const auto input = speechLikeNoise (channels, 48000, 0.25f);
            const auto output = runStream (*plugin, input, awkwardBlockSizes);
            const int latency = plugin->getLatencySamples();
            ASSERT_EQ (latency, 3120);
            for (int channel = 0; channel < channels; ++channel)
                EXPECT_LT (largestDelayedDifference (output, input, channel, latency, latency + fadeIn, input.getNumSamples()),
                           1.0e-4f)
                    << "channel " << channel << "; the output lines up best at lag "
                    << bestLag (output, input, channel, latency + fadeIn, input.getNumSamples(), 0, 2 * latency);
            plugin->releaseResources();
        }
}

// Processing on: whatever the block sizes, the output stays finite, below full
// scale, and lines up with the input at the reported latency.
TEST_P (Processing, ProcessedOutputIsFiniteBoundedAndAligned)
{
    for (const int channels : channelCounts())
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        auto plugin = load (48000.0, largestBlock);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (useChannels (*plugin, channels));
        setPlain (*plugin, "denoising_amount", 0.0f);   // keep the signal, so the alignment shows
        prepare (*plugin, 48000.0, largestBlock);

        const auto input = speechLikeNoise (channels, 3 * 48000, 0.5f, 3);
        const auto output = runStream (*plugin, input, awkwardBlockSizes);
        const int latency = plugin->getLatencySamples();
        ASSERT_TRUE (allFinite (output));
        for (int channel = 0; channel < channels; ++channel)
        {
            EXPECT_LE (output.getMagnitude (channel, 0, output.getNumSamples()), 1.0f) << "channel " << channel;
            EXPECT_GT (output.getRMSLevel (channel, 2 * latency, output.getNumSamples() - 2 * latency), 1.0e-3f)
                << "channel " << channel << " went silent";
            EXPECT_EQ (bestLag (output, input, channel, 2 * latency, 2 * latency + 16384, 0, 2 * latency), latency)
                << "channel " << channel;
        }
        plugin->releaseResources();
    }
}

// The host's bypass must delay like the processing does, so engaging and
// releasing it never shifts the audio. The first `latency` samples after each
// switch still hold audio from before it and are not compared, nor the fade-in
// of the very first hop. (Hosts switch at block starts, so a switch lands up
// to one block late.)
TEST_P (Processing, HostBypassStaysAlignedWithProcessedOutput)
{
    for (const int channels : channelCounts())
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        auto plugin = load (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (useChannels (*plugin, channels));
        setPlain (*plugin, "bypass", 1.0f);
        prepare (*plugin, 48000.0, 512);
        const int latency = 3120;

        const int segment = 3 * latency;
        const int switchDelay = 512;   // a switch takes effect at the next block's start
        const auto input = speechLikeNoise (channels, 4 * segment, 0.25f, 5);
        const auto output = runStream (*plugin, input, { 512, 100, 1, 411 },
                                       [segment] (int start) { return (start / segment) % 2 == 1; });
        ASSERT_EQ (plugin->getLatencySamples(), latency);

        for (int channel = 0; channel < channels; ++channel)
            for (int start = 0; start < input.getNumSamples(); start += segment)
                EXPECT_LT (largestDelayedDifference (output, input, channel, latency, start + latency + switchDelay + fadeIn,
                                                     juce::jmin (start + segment, input.getNumSamples())),
                           1.0e-4f)
                    << "channel " << channel << ", " << ((start / segment) % 2 ? "host-bypassed" : "processed")
                    << " segment from sample " << start;
        plugin->releaseResources();
    }
}

// The plug-in's own "bypass" switch, automated by the host mid-stream, must
// change neither the reported latency nor where the audio lands: bypassed
// stretches are the input delayed exactly, processed ones line up at the same
// lag. Each stretch is checked once the audio from before the switch and the
// frames that straddle it (a few hops) are out.
TEST_P (Processing, OwnBypassSwitchKeepsLatencyAndAlignment)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    setPlain (*plugin, "denoising_amount", 0.0f);
    prepare (*plugin, 48000.0, 512);
    const int latency = 3120;
    const int stretch = 4 * latency;
    const int margin = latency + 3 * fadeIn + 512;
    const int channels = defaultChannels (format());
    const auto input = speechLikeNoise (channels, 4 * stretch, 0.25f, 21);

    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    juce::MidiBuffer midi;
    bool bypassed = false;
    for (int start = 0; start < input.getNumSamples(); start += 512)
    {
        const int length = juce::jmin (512, input.getNumSamples() - start);
        if (const bool wanted = (start / stretch) % 2 == 1; wanted != bypassed)
        {
            bypassed = wanted;
            setPlain (*plugin, "bypass", bypassed ? 1.0f : 0.0f);
        }
        juce::AudioBuffer<float> block (channels, length);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, length);
        plugin->processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, length);
        ASSERT_EQ (plugin->getLatencySamples(), latency) << "at sample " << start;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    for (int start = 0; start < input.getNumSamples(); start += stretch)
    {
        const int from = start + margin, to = start + stretch;
        if ((start / stretch) % 2 == 1)
            EXPECT_LT (largestDelayedDifference (output, input, 0, latency, from, to), 1.0e-4f)
                << "bypassed stretch from sample " << start;
        else
            EXPECT_EQ (bestLag (output, input, 0, from, to, latency - 64, latency + 64), latency)
                << "processed stretch from sample " << start;
    }
    plugin->releaseResources();
}

VB_FOR_EVERY_BUILT_PLUGIN (Latency);
VB_FOR_EVERY_BUILT_PLUGIN (Processing);
