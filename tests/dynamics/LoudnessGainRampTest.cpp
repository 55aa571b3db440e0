/*
 * Checks how the processor moves its loudness gain between blocks. A new target is reached by a
 * linear ramp across one block, starting from the last applied gain, and is then held. The target
 * comes from the fixed loudness amount or, with auto level on, from the automatic gain. One
 * processor is shared by the whole suite, and SetUp resets its settings pointer and gain state
 * before each test.
 */
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
class LoudnessGainRampTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { engine = std::make_unique<AiAudioProcesser>(); }
    static void TearDownTestSuite() { engine.reset(); }

    void SetUp() override
    {
        engine->settings = &settings;
        engine->appliedLoudnessGain = 1.0f;
        engine->autoLevelGainDb = 0.0f;
        settings.autoLevel = false;
        settings.loudnessAmount = 0.0f;
    }

    std::vector<float> applyToOnes (int count)
    {
        // A block of ones makes each output sample equal to the gain applied to it.
        std::vector<float> block ((size_t) count, 1.0f);
        engine->applyLoudnessGain (block.data(), count);
        return block;
    }

    static std::unique_ptr<AiAudioProcesser> engine;
    ProcessingSettings settings;
};

std::unique_ptr<AiAudioProcesser> LoudnessGainRampTest::engine;

TEST_F (LoudnessGainRampTest, ChangeOfFixedGainRampsOneBlockThenHolds)
{
    constexpr int n = 512;
    EXPECT_EQ (applyToOnes (n), std::vector<float> (n, 1.0f)) << "unity gain leaves the block alone";

    settings.loudnessAmount = 6.0f;
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    const auto ramp = applyToOnes (n);
    // Sample k gets 1 + k × (target − 1) / n, so the ramp starts at the old gain and stops one
    // step short of the target. The target itself is stored as the applied gain for the next
    // block.
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR (ramp[(size_t) k], 1.0f + (float) k * (target - 1.0f) / n, 1e-6f) << k;
    EXPECT_NEAR (ramp.back(), 1.9953f - 0.9953f / n, 1e-4f) << "one step short of the target";
    EXPECT_EQ (engine->appliedLoudnessGain, target);

    const auto held = applyToOnes (n);
    for (float x : held)
        ASSERT_EQ (x, target);
    EXPECT_NEAR (target, 1.9953f, 1e-4f);
}

TEST_F (LoudnessGainRampTest, SwitchingToAutomaticRampsFromTheGainLastApplied)
{
    settings.loudnessAmount = 6.0f;
    applyToOnes (256);
    settings.autoLevel = true;
    engine->autoLevelGainDb = -6.0f;

    // The ramp starts at the 6 dB gain (1.9953) left by the earlier block and heads for the
    // automatic -6 dB target of 0.50119, which is stored once the block ends.
    const auto ramp = applyToOnes (256);
    EXPECT_NEAR (ramp.front(), 1.9953f, 1e-4f);
    EXPECT_NEAR (engine->appliedLoudnessGain, 0.50119f, 1e-5f);
    EXPECT_NEAR (applyToOnes (4).back(), 0.50119f, 1e-5f);
}

TEST_F (LoudnessGainRampTest, MinusInfinityDecibelsClearsTheBlock)
{
    // Minus infinity dB converts to a gain of zero; after the ramp block, every later block is all
    // zeros.
    settings.loudnessAmount = -std::numeric_limits<float>::infinity();
    applyToOnes (64);
    EXPECT_EQ (engine->appliedLoudnessGain, 0.0f);
    EXPECT_EQ (applyToOnes (64), std::vector<float> (64, 0.0f));
}
} // namespace
