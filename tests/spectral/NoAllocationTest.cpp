// The spectral stage, and a whole engine block with frames in it, run
// without touching the heap once constructed and prepared.
#include "support/allocation/AllocationCounter.h"
#include "SpectralTestSupport.h"

#include "engine/AiAudioProcesser.h"
#include "engine/EngineLimits.h"

#include <gtest/gtest.h>

using namespace spectral_test;

namespace
{
struct SettingsCase
{
    const char* name;
    bool denoiseOn;
    bool eqOn;
    bool bypass;
    bool compressorOn;
    bool loudnessOn;
};

// The amounts are nonzero so the enabled modules have something to apply.
ProcessingSettings makeSettings (const SettingsCase& c)
{
    ProcessingSettings s;
    s.denoiseOn = c.denoiseOn;
    s.eqOn = c.eqOn;
    s.bypass = c.bypass;
    s.compressorOn = c.compressorOn;
    s.loudnessOn = c.loudnessOn;
    s.denoiseAmount = 0.5f;
    s.eqAmount = 0.5f;
    return s;
}

// Covers all modules on, all off, and bypass with everything on.
const SettingsCase settingsCases[] {
    { "AllOn",      true,  true,  false, true,  true },
    { "ModulesOff", false, false, false, false, false },
    { "Bypass",     true,  true,  true,  true,  true },
};

class NoAllocation : public ::testing::TestWithParam<SettingsCase> {};

TEST (AllocationCounter, SeesAllocations)
{
    ScopedAllocationCount counter;
    // volatile keeps the compiler from eliding the pairs.
    int* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (16);
    std::free (q);
    // One new and one malloc must count exactly twice; only then does a count of zero below mean
    // anything.
    EXPECT_EQ (counter.count(), 2);
}

TEST_P (NoAllocation, PushAndPullThroughManyFrames)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = makeSettings (GetParam());
    enhancer->settings = &settings;
    // Nonzero curves make the gain path compute on every frame instead of doing nothing.
    enhancer->denoiseGain.fill (0.5f);
    enhancer->eqCurve.fill (-0.25f);
    const auto input = noise (40 * 1024, 5, 0.5f);

    // Construction and setup happen before counting starts; only the loop, the curve updates and
    // reset must stay off the heap.
    ScopedAllocationCount counter;
    for (std::size_t start = 0; start < input.size(); start += 512)
    {
        // Push a block of 512, then pull 512, the same order the engine uses.
        for (std::size_t i = start; i < start + 512; ++i)
            enhancer->pushSample (input[i]);
        for (int i = 0; i < 512; ++i)
            enhancer->pullSample();
    }
    GainCurves::Curve raw {};
    raw.fill (1.0f);
    enhancer->updateDenoiseGain (raw);
    enhancer->updateEqCurve (raw, 2);
    enhancer->reset();
    EXPECT_EQ (counter.count(), 0);
    // At least 38 frames show the loop passed through the analysis and resynthesis many times
    // while counting.
    EXPECT_GE (enhancer->framesProcessed(), 38);
}

TEST_P (NoAllocation, WholeEngineBlocksAt48kHz)
{
    const auto settings = makeSettings (GetParam());
    auto engine = std::make_unique<AiAudioProcesser>();
    constexpr int maximumBlock = 5000; // longer than one chunk, so the engine splits it
    engine->prepare (48000.0, maximumBlock, settings);
    engine->reset();

    juce::AudioBuffer<float> buffer (1, maximumBlock);
    const auto input = noise (maximumBlock, 6, 0.5f);

    ScopedAllocationCount counter;
    // The mixed lengths include the chunk limit and a block above it. Each is repeated 12 times,
    // so frames complete inside the counted region.
    for (int blockLength : { 512, 480, 1024, maxChunkSamples, maximumBlock })
        for (int repeat = 0; repeat < 12; ++repeat)
        {
            // With avoidReallocating true, setSize stays within the memory first allocated for
            // maximumBlock, so resizing does not reach the heap.
            buffer.setSize (1, blockLength, false, false, true);
            buffer.copyFrom (0, 0, input.data(), blockLength);
            engine->processBlock (buffer);
        }
    EXPECT_EQ (counter.count(), 0);
    // Requires at least 100 frames across all these blocks, so frames really were processed while
    // counting.
    EXPECT_GE (engine->spectral.framesProcessed(), 100);
}

INSTANTIATE_TEST_SUITE_P (Settings, NoAllocation, ::testing::ValuesIn (settingsCases),
                          [] (const auto& info) { return std::string (info.param.name); });
}
