/*
 * Tests the latency reported at each sample rate, that listeners hear of latency only when it
 * changes, that host bypass delays audio by exactly that latency, and which bus layouts are
 * accepted. Each prepare call sets the rate and block size and then calls prepareToPlay, which
 * gives the processor a chance to report a new latency.
 */
#include "ProcessorFixture.h"

namespace
{
// Counts only the change notices whose latencyChanged flag is set; parameter changes are ignored.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyReports = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyReports += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

// At 44.1 and 48 kHz the chain's own delay; elsewhere the chain's 3120
// samples at 48 kHz plus the rate converters' delay, in host samples.
TEST (Latency, ReportedForEveryRate)
{
    struct Case { double rate; int latency; };
    // Both native rates give exactly 3120; the other values include converter delay and are
    // compared as exact integers, so any change in that delay or in its rounding shows here.
    const Case cases[] = { { 44100, 3120 }, { 48000, 3120 }, { 22050, 1438 }, { 32000, 2086 }, { 88200, 5743 },
                           { 96000, 6251 }, { 176400, 11484 }, { 192000, 12499 }, { 384000, 24995 } };
    for (const auto& c : cases)
    {
        ProcessorFixture fixture;
        fixture.prepare (c.rate);
        EXPECT_EQ (fixture.processor.getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (Latency, ReportedOnlyWhenItChanges)
{
    ProcessorFixture fixture;
    LatencyListener listener;
    fixture.processor.addListener (&listener);
    // Preparing twice at 96 kHz must report once, and moving to 48 kHz must report a second time.
    fixture.prepare (96000);
    fixture.prepare (96000);
    EXPECT_EQ (listener.latencyReports, 1);
    fixture.prepare (48000);
    EXPECT_EQ (listener.latencyReports, 2);
    // Detached here because the listener is declared after the fixture, so it is destroyed before
    // the processor.
    fixture.processor.removeListener (&listener);
}

// Host bypass must keep bypassed audio aligned with processed audio.
TEST (HostBypass, ImpulseComesOutAtTheLatency)
{
    struct Case { double rate; int blockSize; };
    const Case cases[] = { { 48000, 512 }, { 44100, 441 }, { 96000, 1000 }, { 384000, 4096 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        ProcessorFixture fixture;
        fixture.useLayout (juce::AudioChannelSet::stereo());
        fixture.prepare (c.rate, c.blockSize);
        const int latency = fixture.processor.getLatencySamples();

        // Covers the latency plus three blocks; at 48 kHz with 512-sample blocks that is 3120 +
        // 1536 = 4656, which the loop reaches in 10 blocks.
        const int total = latency + 3 * c.blockSize;
        std::vector<float> left, right;
        for (int start = 0; start < total; start += c.blockSize)
        {
            juce::AudioBuffer<float> buffer (2, c.blockSize);
            buffer.clear();
            if (start == 0)
            {
                // Different impulses on each channel, with the right one offset by 3 samples and
                // scaled by −0.5, show that the channels are neither swapped nor mixed.
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 3, -0.5f);
            }
            fixture.processor.processBlockBypassed (buffer, fixture.midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + c.blockSize);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + c.blockSize);
        }
        for (int i = 0; i < total; ++i)
        {
            // Exact equality: bypassed audio must be a pure whole-sample delay with no
            // interpolation.
            ASSERT_EQ (left[(size_t) i], i == latency ? 1.0f : 0.0f) << i;
            ASSERT_EQ (right[(size_t) i], i == latency + 3 ? -0.5f : 0.0f) << i;
        }
    }
}

TEST (BusLayouts, OnlyMonoAndStereoInAndOut)
{
    using Set = juce::AudioChannelSet;
    // Per the cases, input and output must be the same set, either mono or stereo; a missing input
    // bus fails.
    struct Case { const char* name; juce::Array<Set> inputs; juce::Array<Set> outputs; bool supported; };
    const Case cases[] = {
        { "mono -> mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo -> stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono -> stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo -> mono", { Set::stereo() }, { Set::mono() }, false },
        { "5.1 -> 5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "LCR -> LCR", { Set::createLCR() }, { Set::createLCR() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
    };
    VocalixAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}
