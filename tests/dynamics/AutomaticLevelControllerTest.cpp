/*
 * Checks AiAudioProcesser's automatic level controller one update at a time, against a -19 LUFS
 * target. Each update compares the meter's momentary reading with the target and bounds the
 * correction. It builds a trend while the error keeps one sign, and the expected numbers show it
 * adds weight × (bounded error + trend) dB to the gain. One engine serves the whole suite, so
 * SetUp must reset every field the controller reads or changes before each test.
 */
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

// The controller is driven directly: the test sets the speech activity and
// the meter's reading, then lets 2048 samples "pass" before every update.
namespace
{
class AutomaticLevelControllerTest : public ::testing::Test
{
protected:
    // The engine is built once for the suite and shared by every test, so no test may rely on
    // state another one left behind.
    static void SetUpTestSuite() { engine = std::make_unique<AiAudioProcesser>(); }
    static void TearDownTestSuite() { engine.reset(); }

    // Resets each controller field the tests read, so the shared engine starts every test with
    // zero gain, no trend, full speech activity and mode 1.
    void SetUp() override
    {
        settings.lufsTarget = -19.0f;
        settings.loudnessExpert = 1.0f;
        settings.autoLevel = true;
        engine->settings = &settings;
        engine->speechActivity = 1.0f;
        engine->autoLevelGainDb = 0.0f;
        engine->levelTrend = 0.0f;
        engine->trendCounter = 0;
        engine->samplesSinceLevelUpdate = 0;
        engine->measuredLoudness = -16.0f;
    }

    // Supplies one reading and exactly enough elapsed samples for updateAutomaticLevel to act
    // once.
    void updateWithReading (float readingLufs)
    {
        engine->meter.momentaryLoudness = readingLufs;
        engine->samplesSinceLevelUpdate += 2048;
        engine->updateAutomaticLevel();
    }

    static std::unique_ptr<AiAudioProcesser> engine;
    ProcessingSettings settings;
};

std::unique_ptr<AiAudioProcesser> AutomaticLevelControllerTest::engine;

TEST_F (AutomaticLevelControllerTest, PersistentlyTooQuietInModeOneBuildsUpTheTrend)
{
    struct Step { int counter; float trend; float gainDb; };
    // A reading of -25 is 6 dB under the target. The first step raises the counter by 6 and the
    // trend to 6 × 0.3 / 200 = 0.009, and raises the gain to 0.028 × (1.5 + 0.009) ≈ 0.04225, with
    // the error term bounded at 1.5.
    const Step expected[] { { 6, 0.009f, 0.04225f }, { 12, 0.01854f, 0.08477f }, { 18, 0.02867f, 0.1276f },
                            { 24, 0.03944f, 0.1707f }, { 30, 0.05092f, 0.2141f } };

    for (const auto& step : expected)
    {
        updateWithReading (-25.0f);
        EXPECT_EQ (engine->trendCounter, step.counter);
        EXPECT_NEAR (engine->levelTrend, step.trend, 0.00001f);
        EXPECT_NEAR (engine->autoLevelGainDb.load(), step.gainDb, 0.0001f);
        EXPECT_EQ (engine->measuredLoudness.load(), -25.0f);
        EXPECT_EQ (engine->samplesSinceLevelUpdate, 0);
    }
}

TEST_F (AutomaticLevelControllerTest, ModeZeroMovesFaster)
{
    settings.loudnessExpert = 0.0f;
    const float expectedGainDb[] { 0.1210f, 0.2430f, 0.3661f };
    for (float gainDb : expectedGainDb)
    {
        updateWithReading (-25.0f);
        EXPECT_NEAR (engine->autoLevelGainDb.load(), gainDb, 0.0001f);
    }
}

TEST_F (AutomaticLevelControllerTest, TooLoudStartsANegativeTrend)
{
    // A reading of -15 is 4 dB over the target: the counter goes to 4, the trend to -4 × 0.3 / 200
    // = -0.006, and the gain to 0.028 × (-1.5 - 0.006) ≈ -0.04217.
    updateWithReading (-15.0f);
    EXPECT_EQ (engine->trendCounter, 4);
    EXPECT_NEAR (engine->levelTrend, -0.006f, 1e-6f);
    EXPECT_NEAR (engine->autoLevelGainDb.load(), -0.04217f, 0.00001f);
}

struct SmallErrorCase
{
    float expertMode;
    float weight;
};

class SmallErrorTest : public AutomaticLevelControllerTest, public ::testing::WithParamInterface<SmallErrorCase> {};

// An error of ±1 dB stays inside the error bound and starts no trend, so the step is exactly
// weight × error; in mode 1, a reading of -20 gives +0.028 dB.
TEST_P (SmallErrorTest, OneDecibelOffMovesByTheWeightWithoutATrend)
{
    settings.loudnessExpert = GetParam().expertMode;
    for (float reading : { -20.0f, -18.0f })
    {
        engine->autoLevelGainDb = 0.0f;
        updateWithReading (reading);
        EXPECT_EQ (engine->trendCounter, 0);
        EXPECT_EQ (engine->levelTrend, 0.0f);
        EXPECT_NEAR (engine->autoLevelGainDb.load(), GetParam().weight * (-19.0f - reading), 1e-6f);
    }
}

// Modes outside 0 to 2, NaN included, are expected to use the 0.03 weight.
INSTANTIATE_TEST_SUITE_P (ExpertModes, SmallErrorTest,
                          ::testing::Values (SmallErrorCase { 0.0f, 0.08f }, SmallErrorCase { 1.0f, 0.028f },
                                             SmallErrorCase { 2.0f, 0.008f }, SmallErrorCase { 5.0f, 0.03f },
                                             SmallErrorCase { std::numeric_limits<float>::quiet_NaN(), 0.03f }));

// Three readings far below the target build a positive trend; one reading far above it must clear
// both the trend and the counter.
TEST_F (AutomaticLevelControllerTest, ChangeOfSignDropsTheTrend)
{
    for (int i = 0; i < 3; ++i)
        updateWithReading (-30.0f);
    ASSERT_GT (engine->levelTrend, 0.0f);
    updateWithReading (-10.0f);
    EXPECT_EQ (engine->levelTrend, 0.0f);
    EXPECT_EQ (engine->trendCounter, 0);
}

TEST_F (AutomaticLevelControllerTest, GainStaysWithinMinusTwentyAndFortyDecibels)
{
    settings.loudnessExpert = 0.0f;
    float previous = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        updateWithReading (-300.0f); // silence mistaken for speech: as quiet as it gets
        ASSERT_LE (engine->autoLevelGainDb.load(), 40.0f);
        // Each step is bounded by the mode-0 weight of 0.08 times 11.5, which the expected numbers
        // give as the largest error term, 1.5, plus the largest trend term, 10.
        ASSERT_LE (engine->autoLevelGainDb.load() - previous, 0.08f * 11.5f + 1e-4f) << "bounded step";
        previous = engine->autoLevelGainDb.load();
    }
    EXPECT_EQ (engine->autoLevelGainDb.load(), 40.0f);

    // The first loud update after the long quiet run flips the error's sign and so clears the
    // positive trend; the loop below then builds a negative one.
    updateWithReading (30.0f);
    for (int i = 0; i < 20000; ++i)
    {
        updateWithReading (30.0f);
        ASSERT_GE (engine->autoLevelGainDb.load(), -20.0f);
    }
    EXPECT_EQ (engine->autoLevelGainDb.load(), -20.0f);
}

TEST_F (AutomaticLevelControllerTest, ErrorCounterSaturatesInsteadOfOverflowing)
{
    // Set 10 below INT_MAX, the counter would overflow on one 281 dB error (-19 against -300); it
    // must clamp at INT_MAX instead.
    engine->trendCounter = std::numeric_limits<int>::max() - 10;
    engine->levelTrend = 1.0f;
    updateWithReading (-300.0f);
    EXPECT_EQ (engine->trendCounter, std::numeric_limits<int>::max());
    // The bounded error term of 1.5 plus a trend term of 10, times the mode-1 weight.
    EXPECT_FLOAT_EQ (engine->autoLevelGainDb.load(), 0.028f * (1.5f + 10.0f));
}

TEST_F (AutomaticLevelControllerTest, NoSpeechNoUpdateButTheSampleCountStillRestarts)
{
    // Speech activity at or below 0.95 skips both the gain update and the measured-loudness
    // update, yet the elapsed-sample count still resets to 0; 0.951 is enough to update.
    for (float activity : { 0.95f, 0.5f, 0.0f })
    {
        engine->speechActivity = activity;
        engine->measuredLoudness = -16.0f;
        updateWithReading (-40.0f);
        EXPECT_EQ (engine->autoLevelGainDb.load(), 0.0f) << activity;
        EXPECT_EQ (engine->measuredLoudness.load(), -16.0f);
        EXPECT_EQ (engine->samplesSinceLevelUpdate, 0);
    }
    engine->speechActivity = 0.951f;
    updateWithReading (-40.0f);
    EXPECT_GT (engine->autoLevelGainDb.load(), 0.0f);
}

TEST_F (AutomaticLevelControllerTest, UpdatesAtMostOncePer2048Samples)
{
    engine->meter.momentaryLoudness = -25.0f;
    // One sample short of 2048, nothing runs and the count is kept.
    engine->samplesSinceLevelUpdate = 2047;
    engine->updateAutomaticLevel();
    EXPECT_EQ (engine->autoLevelGainDb.load(), 0.0f);
    EXPECT_EQ (engine->samplesSinceLevelUpdate, 2047);

    engine->samplesSinceLevelUpdate = 5000; // the surplus is not carried over
    engine->updateAutomaticLevel();
    EXPECT_GT (engine->autoLevelGainDb.load(), 0.0f);
    EXPECT_EQ (engine->samplesSinceLevelUpdate, 0);
    const float afterOne = engine->autoLevelGainDb.load();
    // The count is now 0, so a second call must not step again.
    engine->updateAutomaticLevel();
    EXPECT_EQ (engine->autoLevelGainDb.load(), afterOne);
}

// NaN and both infinities count as -60 LUFS, a 41 dB error: the trend becomes 41 × 0.3 / 200 =
// 0.0615 and the step 0.028 × (1.5 + 0.0615).
TEST_F (AutomaticLevelControllerTest, UnusableReadingCountsAsMinusSixtyLufs)
{
    for (float reading : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
    {
        // SetUp is called by hand so that each unusable reading starts from the same reset state.
        SetUp();
        updateWithReading (reading);
        EXPECT_EQ (engine->measuredLoudness.load(), -60.0f);
        EXPECT_NEAR (engine->autoLevelGainDb.load(), 0.028f * (1.5f + 41.0f * 0.3f / 200.0f), 1e-5f);
    }
}
} // namespace
