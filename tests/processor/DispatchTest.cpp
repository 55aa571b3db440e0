/*
 * Tests how the processor chooses between its single mono engine and its left and right engines,
 * based on the block's channel count, the bus layout and the link_channels parameter. Each test
 * sets the layout and parameters on a ProcessorFixture, prepares it, feeds blocks through process,
 * and then inspects the processing mode, the engines' fields and the output. Turning on bypass
 * leaves only the chain's delay, so the routing shows directly in the output samples.
 */
#include "ProcessorFixture.h"

#include <cmath>

namespace
{
// Computes amplitude·sin(2π·f·n/48000) with n counted from startSample, so consecutive blocks
// continue one phase-continuous sine; block 3 of 512 starts at n = 1536.
void fillSine (juce::AudioBuffer<float>& buffer, int channel, float frequency, float amplitude, int startSample)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) (startSample + i) / 48000.0f));
}

// Returns the plain sum of squares, not a mean: a full 512-sample sine of amplitude 0.25 gives
// about 512·0.0625/2 = 16.
double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return sum;
}

// Runs enough blocks of a left-only sine that the chain's delay has passed.
juce::AudioBuffer<float> runLeftOnlySine (ProcessorFixture& fixture, int channels)
{
    juce::AudioBuffer<float> buffer (channels, 512);
    // 16 × 512 = 8192 samples, more than the 3120-sample delay reported at 48 kHz, so the returned
    // last block holds delayed signal rather than start-up silence.
    for (int block = 0; block < 16; ++block)
    {
        // Clearing every block keeps every channel but 0 silent, since only channel 0 is refilled.
        buffer.clear();
        fillSine (buffer, 0, 440.0f, 0.25f, block * 512);
        fixture.process (buffer);
    }
    return buffer;
}
} // namespace

TEST (Dispatch, OneChannelBlockGoesToTheMonoEngineWhateverTheLayout)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.prepare();
    // A one-channel block on a stereo bus, so the mode check shows that the block's channel count,
    // not the layout, picks the engine.
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    fixture.process (buffer);
    EXPECT_EQ (fixture.processor.getProcessingMode(), ProcessingMode::singleEngine);
}

TEST (Dispatch, TwoChannelsOnAMonoBusCarryTheMonoResultTwice)
{
    ProcessorFixture fixture;
    fixture.set ("bypass", 1.0f);
    fixture.prepare();
    const auto out = runLeftOnlySine (fixture, 2);
    EXPECT_EQ (fixture.processor.getProcessingMode(), ProcessingMode::singleEngine);
    // Nonzero energy proves that what is duplicated is real signal, not two silent channels.
    EXPECT_GT (energy (out, 0), 1.0);
    // Exact float equality, so the second channel must be a copy of the mono result, not a second
    // computation.
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

TEST (Dispatch, LinkedStereoFollowersTakeTheMonoEnginesAnalysis)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.set ("bypass", 1.0f); // leaves a pure delay, so the routing is visible
    fixture.prepare();

    // Distinct ramps in the mono engine's per-bin arrays let the checks below prove the followers
    // copied these exact values rather than analysing on their own.
    auto& mono = fixture.processor.monoEngine;
    for (size_t k = 0; k < mono.spectral.denoiseGain.size(); ++k)
    {
        mono.spectral.denoiseGain[k] = 0.001f * (float) k;
        mono.spectral.eqCurve[k] = -0.002f * (float) k;
    }

    const auto out = runLeftOnlySine (fixture, 2);
    EXPECT_EQ (fixture.processor.getProcessingMode(), ProcessingMode::perChannel);
    for (auto* follower : { &fixture.processor.leftEngine, &fixture.processor.rightEngine })
    {
        EXPECT_TRUE (follower->linked);
        EXPECT_EQ (follower->spectral.denoiseGain, mono.spectral.denoiseGain);
        EXPECT_EQ (follower->spectral.eqCurve, mono.spectral.eqCurve);
        EXPECT_EQ (follower->autoLevelGainDb.load(), mono.autoLevelGainDb.load());
    }
    // The mid signal (half the left sine) is analysed, never output: the
    // silent right input stays silent and the left keeps its full level.
    EXPECT_GT (energy (out, 0), 0.9 * 512 * 0.25 * 0.25 / 2);
    EXPECT_EQ (energy (out, 1), 0.0);
}

TEST (Dispatch, UnlinkedStereoRunsTwoIndependentEngines)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.set ("link_channels", 1.0f);
    fixture.prepare();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    fixture.process (buffer);
    ASSERT_TRUE (fixture.processor.leftEngine.linked);

    fixture.set ("link_channels", 0.0f);
    fixture.process (buffer);
    EXPECT_FALSE (fixture.processor.leftEngine.linked);
    EXPECT_FALSE (fixture.processor.rightEngine.linked);

    // The flags keep their value through single-engine blocks.
    fixture.set ("link_channels", 1.0f);
    // A one-channel block runs only the single engine, so the left and right link flags stay as
    // the last stereo block left them.
    juce::AudioBuffer<float> single (1, 512);
    single.clear();
    fixture.process (single);
    EXPECT_FALSE (fixture.processor.leftEngine.linked);
}

TEST (Dispatch, EmptyBuffersAreHarmless)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.prepare();
    // Zero channels must pass through both the normal and the host-bypass paths without fault.
    juce::AudioBuffer<float> noChannels (0, 512);
    fixture.process (noChannels);
    fixture.processor.processBlockBypassed (noChannels, fixture.midi);

    // The mono engine's block size taken here must still match the left engine after a zero-sample
    // block, so an empty block does not resize the engines.
    const float blockSizeBefore = fixture.processor.monoEngine.blockSize;
    fixture.set ("loudness_amount", 4.0f);
    juce::AudioBuffer<float> noSamples (2, 0);
    fixture.process (noSamples);
    EXPECT_EQ (fixture.processor.leftEngine.blockSize, blockSizeBefore);
    // A zero-length block still performs the gain exchange.
    EXPECT_FLOAT_EQ (fixture.processor.leftEngine.autoLevelGainDb.load(), 4.0f);
}

TEST (Dispatch, BlocksLargerThanAnnouncedAreProcessed)
{
    ProcessorFixture fixture;
    fixture.set ("bypass", 1.0f);
    // Announces 64-sample blocks and then sends 20000 samples; every output sample must still be
    // finite.
    fixture.prepare (48000, 64);
    juce::AudioBuffer<float> buffer (1, 20000);
    buffer.clear();
    fixture.process (buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}
