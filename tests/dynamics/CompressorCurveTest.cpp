/*
 * Tests CompressorStage's gain computer and mix against figures worked out by hand for each expert
 * mode. runDynamicReduction copies the engine's order of calls: it refreshes parameters from
 * settings before every block and keeps makeup on, so settled values match what the engine
 * produces. The tests cover the settled threshold, slope, amount and makeup per mode and the soft
 * knee. They also cover release on silence, zero amount, bad or fractional mode values,
 * coefficient setup, block-size independence, and exact agreement with the curve evaluated per
 * sample.
 */
#include "TestSignals.h"
#include "engine/CompressorStage.h"
#include "processor/ProcessingSettings.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// "Dynamic Reduction" as the engine drives it: parameters refreshed before
// every block, automatic makeup on.
std::vector<float> runDynamicReduction (CompressorStage& stage, const ProcessingSettings& settings,
                                        std::vector<float> input, int blockSize = 512)
{
    // Processes in place on the copy passed by value; the last block may be shorter than
    // blockSize.
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        stage.updateFromSettings (settings);
        stage.process (input.data() + start, (int) std::min<size_t> ((size_t) blockSize, input.size() - start), true);
    }
    return input;
}

ProcessingSettings settingsForMode (int mode, float amount = 1.0f)
{
    ProcessingSettings settings;
    settings.compExpert = (float) mode;
    settings.compressorAmount = amount;
    return settings;
}

struct SettledCase
{
    int mode;
    float expectedThresholdDb;
    float expectedSlope;
    float expectedAmount;
    float expectedMakeupDb;
    float expectedOutput; // for a constant 0.5 input
};

class CompressorSettlingTest : public ::testing::TestWithParam<SettledCase> {};

TEST_P (CompressorSettlingTest, ConstantHalfScaleSettlesAtTheModesLevel)
{
    const auto c = GetParam();
    CompressorStage stage;
    const auto output = runDynamicReduction (stage, settingsForMode (c.mode), testsignals::constant (0.5f, 48000));

    EXPECT_FLOAT_EQ (stage.thresholdDb, c.expectedThresholdDb);
    EXPECT_NEAR (stage.slope, c.expectedSlope, 1e-6);
    EXPECT_NEAR (stage.amount, c.expectedAmount, 1e-6);
    EXPECT_NEAR (stage.makeupDb, c.expectedMakeupDb, 0.01);
    EXPECT_NEAR (output.back(), c.expectedOutput, 0.0005);
}

// Worked for mode 0: 0.5 is -6.02 dBFS, 17.98 dB over the -24 threshold, so the gain settles at
// -0.8 × 17.98 ≈ -14.38 dB. With 9.6 dB of makeup that is a factor of 0.577, and 1/6 × 0.5 + 5/6 ×
// 0.577 × 0.5 ≈ 0.324. In each row the makeup equals slope × threshold / 2.
INSTANTIATE_TEST_SUITE_P (ExpertModes, CompressorSettlingTest,
                          ::testing::Values (SettledCase { 0, -24.0f, -0.8f, 1.0f / 1.2f, 9.6f, 0.324f },
                                             SettledCase { 1, -22.0f, -2.0f / 3.0f, 2.0f / 3.0f, 7.33f, 0.394f },
                                             SettledCase { 2, -20.0f, -0.5f, 0.5f, 5.0f, 0.449f }));

TEST (CompressorSettlingTest, ModeZeroSettledGainAndLevelAtHalfScale)
{
    CompressorStage stage;
    const auto output = runDynamicReduction (stage, settingsForMode (0), testsignals::constant (0.5f, 48000));
    EXPECT_NEAR (stage.gainDb, -14.38f, 0.01f);
    EXPECT_NEAR (testsignals::levelDb (output.back()), -9.80f, 0.01f);
}

struct KneeCase
{
    float overshootDb; // level relative to the threshold
    float expectedGainDb;
};

class CompressorKneeTest : public ::testing::TestWithParam<KneeCase> {};

TEST_P (CompressorKneeTest, SettledGainFollowsTheSoftKneeCurve)
{
    const auto c = GetParam();
    CompressorStage stage;
    stage.updateFromSettings (settingsForMode (0));
    // Reads the threshold back from the stage, so the amplitude sits exactly at the chosen
    // overshoot.
    const float amplitude = std::pow (10.0f, (stage.thresholdDb + c.overshootDb) / 20.0f);
    runDynamicReduction (stage, settingsForMode (0), testsignals::constant (amplitude, 24000));

    EXPECT_NEAR (stage.gainDb, c.expectedGainDb, 0.005f);
}

// The expected values fit slope × (overshoot + 2.5)² / 10 inside the knee, which runs 2.5 dB
// either side of the threshold, and slope × overshoot above it, with the mode-0 slope of -0.8.
INSTANTIATE_TEST_SUITE_P (ModeZero, CompressorKneeTest,
                          ::testing::Values (KneeCase { -10.0f, 0.0f },
                                             KneeCase { -2.5f, 0.0f },   // knee starts
                                             KneeCase { 0.0f, -0.5f },   // -0.8 * 2.5^2 / 10
                                             KneeCase { 1.0f, -0.98f },  // inside the knee
                                             KneeCase { 2.5f, -2.0f },   // knee ends on the straight line
                                             KneeCase { 10.0f, -8.0f }));

TEST (CompressorStageTest, SilenceStaysSilentWhileTheGainReleasesTowardsZero)
{
    CompressorStage stage;
    stage.updateFromSettings (settingsForMode (0));
    // A zero input targets 0 dB, so each sample the gain moves releaseCoeff of the way there.
    // After 1000 samples it is -10 × (1 − releaseCoeff)^1000, still below 0.
    stage.gainDb = -10.0f;

    std::vector<float> zeros (1000, 0.0f);
    stage.process (zeros.data(), (int) zeros.size(), true);

    for (float sample : zeros)
        ASSERT_EQ (sample, 0.0f);
    const double expected = -10.0 * std::pow (1.0 - stage.releaseCoeff, 1000.0);
    EXPECT_NEAR (stage.gainDb, expected, 1e-3);
    EXPECT_LT (stage.gainDb, 0.0f);
}

TEST (CompressorStageTest, ZeroAmountPassesTheInputWhileTheGainStillFollows)
{
    CompressorStage stage;
    const auto input = testsignals::sine (200.0, 0.9, 48000.0, 4800);
    // With amount 0 the mix is 1 × x plus nothing, so the output is bitwise the input, while
    // gainDb still settles on the 0.9 sine.
    const auto output = runDynamicReduction (stage, settingsForMode (1, 0.0f), input);

    EXPECT_EQ (output, input);
    EXPECT_LT (stage.gainDb, -5.0f);
}

TEST (CompressorStageTest, UnknownExpertModeKeepsThePreviousParameters)
{
    CompressorStage stage;
    stage.updateFromSettings (settingsForMode (2, 0.6f));
    const float threshold = stage.thresholdDb, slope = stage.slope, amount = stage.amount;

    // Modes 3, -1, 7.5 and NaN leave the threshold, slope and amount as mode 2 set them, not as
    // mode 0 would.
    for (float mode : { 3.0f, -1.0f, 7.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto settings = settingsForMode (0);
        settings.compExpert = mode;
        stage.updateFromSettings (settings);
        EXPECT_EQ (stage.thresholdDb, threshold) << mode;
        EXPECT_EQ (stage.slope, slope) << mode;
        EXPECT_EQ (stage.amount, amount) << mode;
    }
}

TEST (CompressorStageTest, FractionalModeIsTruncated)
{
    CompressorStage stage;
    auto settings = settingsForMode (0);
    // 1.7 acts as mode 1, whose threshold is -22 dB.
    settings.compExpert = 1.7f;
    stage.updateFromSettings (settings);
    EXPECT_FLOAT_EQ (stage.thresholdDb, -22.0f);
}

TEST (CompressorStageTest, ConstructionCoefficientsFollowTheTimeConstantsAt48kHz)
{
    const CompressorStage stage;
    EXPECT_FLOAT_EQ (stage.attackCoeff, DynamicsGainComputer::smoothingCoefficient (0.001, 48000.0));
    EXPECT_FLOAT_EQ (stage.releaseCoeff, DynamicsGainComputer::smoothingCoefficient (0.03, 48000.0));
    // These are a 1 ms attack and a 30 ms release at 48 kHz; the literal values pin down the
    // formula as well as the call.
    EXPECT_NEAR (stage.attackCoeff, 0.02061784f, 1e-8);
    EXPECT_NEAR (stage.releaseCoeff, 0.0006942153f, 1e-10);
}

TEST (CompressorStageTest, BlockSizeDoesNotChangeTheResult)
{
    // Blocks longer than the gain scratch are split inside the stage.
    const auto input = testsignals::speechLike (48000.0, 20000, 7);
    // The same 20000 samples, run in one call and in 333-sample blocks with settings refreshed
    // each block, must give identical samples.
    CompressorStage whole, pieces;
    const auto settings = settingsForMode (0);

    auto wholeOutput = input;
    whole.updateFromSettings (settings);
    whole.process (wholeOutput.data(), (int) wholeOutput.size(), true);

    const auto piecesOutput = runDynamicReduction (pieces, settings, input, 333);
    EXPECT_EQ (wholeOutput, piecesOutput);
}
TEST (CompressorStageTest, QuietSamplesFollowTheFullCurveExactly)
{
    // Levels swept finely across the start of the knee (where the stage stops
    // taking the logarithm), plus zeros: every output sample must equal the
    // curve evaluated in full, for each mode and for the final clipper.
    std::vector<CompressorStage> stages;
    for (int mode = 0; mode < 3; ++mode)
    {
        stages.emplace_back();
        stages.back().updateFromSettings (settingsForMode (mode));
    }
    stages.push_back (CompressorStage::makeFinalClipper());

    for (auto& stage : stages)
    {
        const float kneeStartDb = stage.thresholdDb - stage.halfKnee;
        std::vector<float> input;
        for (int step = -400; step <= 400; ++step)
        {
            // Steps of 0.0001 dB span ±0.04 dB around the knee start, with signs alternating and a
            // zero after every 50th step.
            const float level = std::pow (10.0f, (kneeStartDb + 0.0001f * (float) step) / 20.0f);
            input.push_back (step % 2 == 0 ? level : -level);
            if (step % 50 == 0)
                input.push_back (0.0f);
        }

        // Copying into a DynamicsGainComputer keeps the stage's curve and gain state, and the loop
        // runs the full path for each sample: level, static curve, then smoothing.
        DynamicsGainComputer reference = stage;
        const float amount = stage.amount;
        std::vector<float> expected;
        for (const float x : input)
        {
            reference.followTargetGain (reference.staticGainDb (DynamicsGainComputer::levelDb (x) - reference.thresholdDb));
            // Makeup is off here, so the mix is (1 − amount) × x + 10^(gain/20) × amount × x; the
            // comparison is exact, so the stage must produce the same floats.
            expected.push_back ((1.0f - amount) * x + std::pow (10.0f, reference.gainDb / 20.0f) * (amount * x));
        }

        auto output = input;
        stage.process (output.data(), (int) output.size(), false);
        EXPECT_EQ (output, expected) << "threshold " << stage.thresholdDb;
    }
}
} // namespace
