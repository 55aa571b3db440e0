/*
 * Checks the look-ahead output limiter. Every sample leaves lookAheadSamples later, bypass is an
 * exact delay while the gain keeps tracking, and loud steps are reduced before they reach the
 * output. limitWithFullLevels is a hand-written copy of the per-sample algorithm and is compared
 * bit for bit with the real limiter on a sweep across the threshold. Other tests cover a lone
 * peak, a settled full-scale sine, reset, non-finite input and empty calls.
 */
#include "TestSignals.h"
#include "engine/OutputLimiter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int lookAhead = OutputLimiter::lookAheadSamples;

// Feeds the signal in blocks of blockSize, with a shorter last block, so results can be compared
// across block sizes. It takes the signal by value and returns the processed copy.
std::vector<float> runLimiter (OutputLimiter& limiter, std::vector<float> signal, bool bypass, int blockSize = 512)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        limiter.process (signal.data() + start, (int) std::min<size_t> ((size_t) blockSize, signal.size() - start), bypass);
    return signal;
}

TEST (OutputLimiterTest, BypassIsAnExactDelayOfFortyEightSamples)
{
    // Far above the threshold, so the gain would act without bypass.
    const auto loud = testsignals::sine (300.0, 4.0, 48000.0, 9000);

    // Block sizes around the 48-sample delay check that the delay does not depend on how the calls
    // are split.
    for (int blockSize : { 1, 47, 48, 49, 512, 4096 })
    {
        OutputLimiter limiter;
        const auto output = runLimiter (limiter, loud, true, blockSize);
        // The first 48 outputs come from the delay line's initial zeros.
        for (int i = 0; i < lookAhead; ++i)
            ASSERT_EQ (output[(size_t) i], 0.0f) << blockSize;
        for (size_t i = lookAhead; i < output.size(); ++i)
            ASSERT_EQ (output[i], loud[i - lookAhead]) << blockSize << " at " << i;
        EXPECT_LT (limiter.gainDb, -1.0f) << "the gain keeps following the signal in bypass";
    }
}

TEST (OutputLimiterTest, QuietSignalLeavesFortyEightSamplesLateAndUnchanged)
{
    OutputLimiter limiter;
    const auto input = testsignals::sine (440.0, 0.5, 48000.0, 2000);
    const auto output = runLimiter (limiter, input, false, 100);
    for (int i = 0; i < lookAhead; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f);
    for (size_t i = lookAhead; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - lookAhead]) << i;
}

TEST (OutputLimiterTest, StepFromQuietToFullScaleIsCaughtAheadOfTime)
{
    constexpr int stepAt = 48000;
    auto input = testsignals::constant (0.1f, stepAt);
    input.resize (stepAt + 48000, 1.0f);

    OutputLimiter limiter;
    const auto output = runLimiter (limiter, input, false);
    // The first 1.0 sample reaches the output lookAhead samples after it went in.
    const size_t firstLoudOut = stepAt + lookAhead;

    // The last quiet samples come out near 0.081 instead of 0.1, because the gain started falling
    // once the step entered the delay line.
    EXPECT_NEAR (output[firstLoudOut - 2], 0.0807f, 0.0002f);
    EXPECT_NEAR (output[firstLoudOut - 1], 0.0805f, 0.0002f);
    EXPECT_NEAR (output[firstLoudOut], 0.8026f, 0.0005f);
    // After a second of 1.0 the gain settles, leaving about 0.709, which is about -2.985 dB.
    EXPECT_NEAR (output.back(), 0.7092f, 0.0002f);
    EXPECT_NEAR (testsignals::levelDb (output.back()), -2.985f, 0.002f);
    // Output stepAt − 1 was produced before the step entered, so it still carries 0.1 at unity
    // gain.
    EXPECT_FLOAT_EQ (output[firstLoudOut - lookAhead - 1], 0.1f) << "no reduction before the step is seen";
}

TEST (OutputLimiterTest, LoneFullScaleSampleIsNotHeld)
{
    std::vector<float> input (1000, 0.0f);
    input[500] = 1.0f;

    OutputLimiter limiter;
    const auto output = runLimiter (limiter, input, false);
    // A single sample gets only slight reduction, to about 0.9936. Its neighbours are zero, so
    // every other output stays zero whatever the gain.
    EXPECT_NEAR (output[500 + lookAhead], 0.9936f, 0.0003f);
    for (size_t i = 0; i < output.size(); ++i)
        if (i != 500 + lookAhead)
            ASSERT_EQ (output[i], 0.0f) << i;
}

TEST (OutputLimiterTest, FullScaleSineSettlesWithPeaksNearMinusTwoPointEightFour)
{
    OutputLimiter limiter;
    const auto output = runLimiter (limiter, testsignals::sine (1000.0, 1.0, 48000.0, 96000), false);

    float peak = 0.0f;
    // Peak of the last 0.1 s, after close to two seconds of settling.
    for (size_t i = output.size() - 4800; i < output.size(); ++i)
        peak = std::max (peak, std::abs (output[i]));
    EXPECT_NEAR (testsignals::levelDb (peak), -2.84f, 0.03f);
}

TEST (OutputLimiterTest, ResetClearsTheDelayLineButKeepsTheGain)
{
    OutputLimiter limiter;
    runLimiter (limiter, testsignals::constant (1.0f, 4800), false);
    const float gainBefore = limiter.gainDb;

    // Reset keeps gainDb but zeroes writeIndex and the held level, and it also zeroes the delay
    // line, as the bypass check below shows.
    limiter.reset();
    EXPECT_EQ (limiter.gainDb, gainBefore);
    EXPECT_EQ (limiter.writeIndex, 0);
    EXPECT_EQ (limiter.heldLevelDb, -std::numeric_limits<float>::infinity());

    auto quiet = testsignals::constant (0.01f, 200);
    const auto output = runLimiter (limiter, quiet, true);
    for (int i = 0; i < lookAhead; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f) << "nothing from before the reset comes out";
    // In bypass, the first quiet sample comes out exactly lookAhead samples later.
    EXPECT_EQ (output[lookAhead], 0.01f);
}

TEST (OutputLimiterTest, NonFiniteSampleDoesNotBreakTheGain)
{
    for (float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        OutputLimiter limiter;
        auto input = testsignals::constant (0.5f, 4800);
        // One bad sample at index 100. By the last of the 4800 samples the gain has returned to
        // unity, so 0.5 passes exactly.
        input[100] = bad;
        const auto output = runLimiter (limiter, input, false);
        EXPECT_TRUE (std::isfinite (limiter.gainDb));
        EXPECT_FLOAT_EQ (output.back(), 0.5f);
    }
}

// The limiter as it ran with the level of every sample taken in full.
std::vector<float> limitWithFullLevels (OutputLimiter reference, std::vector<float> signal)
{
    // A local delay line of the limiter's length, starting zeroed, with its own write index.
    std::array<float, OutputLimiter::delayLength> delayLine {};
    int writeIndex = 0;
    for (auto& sample : signal)
    {
        const float level = DynamicsGainComputer::levelDb (sample);
        // Peak hold: a louder sample replaces the held level and restarts the hold only while the
        // held level is above the threshold. Otherwise the hold counts down, and once it reaches
        // zero the held level follows each sample.
        if (level > reference.heldLevelDb && reference.heldLevelDb > reference.thresholdDb)
        {
            reference.heldLevelDb = level;
            reference.holdCounter = OutputLimiter::peakHoldSamples;
        }
        else
        {
            reference.holdCounter = std::max (0, reference.holdCounter - 1);
            if (reference.holdCounter == 0)
                reference.heldLevelDb = level;
        }
        delayLine[(size_t) writeIndex] = sample;
        writeIndex = (writeIndex + 1) % OutputLimiter::delayLength;
        // The gain takes one step per sample toward the static curve applied to the held
        // overshoot.
        reference.followTargetGain (reference.staticGainDb (reference.heldLevelDb - reference.thresholdDb));
        // After advancing, writeIndex points to the oldest slot, which was written delayLength − 1
        // samples ago.
        sample = delayLine[(size_t) writeIndex] * std::pow (10.0f, (reference.gainDb + reference.makeupDb) / 20.0f);
    }
    return signal;
}

TEST (OutputLimiterTest, QuietSamplesFollowTheFullLevelExactly)
{
    // Levels swept finely across the threshold (where the limiter stops taking
    // the logarithm) in both polarities, with zeros, held peaks that fall back
    // into the sweep, and a nonzero makeup gain.
    std::vector<float> input;
    // 801 levels from -3.04 to -2.96 dB in 0.0001 dB steps with alternating sign. A zero is added
    // every 50 steps, and every 97 steps three samples of 0.95 (about -0.45 dB) start a hold.
    for (int step = -400; step <= 400; ++step)
    {
        const float level = std::pow (10.0f, (-3.0f + 0.0001f * (float) step) / 20.0f);
        input.push_back (step % 2 == 0 ? level : -level);
        if (step % 50 == 0)
            input.push_back (0.0f);
        if (step % 97 == 0)
            input.insert (input.end(), 3, 0.95f);
    }
    const auto quietSine = testsignals::sine (700.0, 0.5, 48000.0, 2000);
    input.insert (input.end(), quietSine.begin(), quietSine.end());

    for (const float makeupDb : { 0.0f, 1.5f })
    {
        OutputLimiter limiter;
        limiter.makeupDb = makeupDb;
        // The limiter is passed by value, so the reference runs on a copy with the same settings
        // while the real limiter starts from the same fresh state.
        const auto expected = limitWithFullLevels (limiter, input);
        // The real limiter runs in blocks of 64, and its output must equal the reference exactly.
        EXPECT_EQ (runLimiter (limiter, input, false, 64), expected) << "makeup " << makeupDb;
    }
}

TEST (OutputLimiterTest, ZeroOrNegativeCountDoesNothing)
{
    OutputLimiter limiter;
    float sample = 1.0f;
    limiter.process (&sample, 0, false);
    limiter.process (&sample, -5, false);
    EXPECT_EQ (sample, 1.0f);
    // Neither call touches the sample or moves the write index.
    EXPECT_EQ (limiter.writeIndex, 0);
}
} // namespace
