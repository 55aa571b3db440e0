/*
 * Counts heap allocations while the dynamics stages and the engine's level and loudness-gain code
 * process audio. The first test shows the counter sees an allocation. The second builds every
 * object and its buffers before the watch starts, then expects zero allocations across all the
 * calls.
 */
#include "TestSignals.h"
#include "support/allocation/AllocationCounter.h"
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using AllocationWatch = ScopedAllocationCount;

TEST (DynamicsNoAllocationTest, TheWatchSeesAnAllocation)
{
    AllocationWatch watch;
    auto p = std::make_unique<int> (3);
    EXPECT_EQ (watch.count(), 1);
}

TEST (DynamicsNoAllocationTest, StagesProcessWithoutAllocating)
{
    ProcessingSettings settings;
    auto engine = std::make_unique<AiAudioProcesser>();
    engine->settings = &settings;
    CompressorStage compressor;
    auto clipper = CompressorStage::makeFinalClipper();
    OutputLimiter limiter;
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto signal = testsignals::speechLike (48000.0, 3 * maxChunkSamples, 21);
    settings.loudnessExpert = 1.0f;
    engine->speechActivity = 1.0f;

    // Only calls from here on are counted; construction and prepareToPlay above are not.
    AllocationWatch watch;
    // Counts run from 1 to three times maxChunkSamples, and the settings change on each pass, so
    // both block-size and parameter changes are covered.
    for (int count : { 1, 512, maxChunkSamples, 3 * maxChunkSamples })
    {
        compressor.updateFromSettings (settings);
        compressor.process (signal.data(), count, true);
        limiter.process (signal.data(), count, false);
        limiter.process (signal.data(), count, true);
        clipper.process (signal.data(), count, false);

        // The engine hands the meter a one-channel view of its chunk.
        float* channels[] { signal.data() };
        const juce::AudioBuffer<float> view (channels, 1, count);
        meter.process (view);

        engine->samplesSinceLevelUpdate += count;
        engine->updateAutomaticLevel();
        settings.loudnessAmount += 1.0f;
        settings.autoLevel = ! settings.autoLevel;
        engine->applyLoudnessGain (signal.data(), count);
    }
    limiter.reset();
    EXPECT_EQ (watch.count(), 0);
}
} // namespace
