/*
 * Checks the final clipper built by CompressorStage::makeFinalClipper. It is a hard-knee stage
 * with instant attack and release, so each sample above -2 dBFS is pulled to just over -2 dBFS on
 * its own, and anything at or below passes untouched. Parameterised cases check output levels and
 * that the sign is kept. A sweep checks the pass-through boundary bit for bit. A last test feeds
 * infinite and NaN samples to the clipper and to an ordinary compressor to show their gain state
 * recovers.
 */
#include "TestSignals.h"
#include "engine/CompressorStage.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
TEST (FinalClipperTest, SmoothingCoefficientsAreExactlyOne)
{
    const auto clipper = CompressorStage::makeFinalClipper();
    EXPECT_EQ (clipper.attackCoeff, 1.0f);
    EXPECT_EQ (clipper.releaseCoeff, 1.0f);
    EXPECT_EQ (clipper.thresholdDb, -2.0f);
    EXPECT_EQ (clipper.kneeWidth, 0.0f);
    EXPECT_FLOAT_EQ (clipper.slope, -0.999f);
}

// The expected output is -2 + 0.001 × (input + 2) dB. For a 6 dB input that is -2 + 0.008 =
// -1.992, and for 20 dB it is -1.978.
struct ClipCase
{
    float inputDb;
    float expectedOutputDb;
};

class FinalClipperLevelTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P (FinalClipperLevelTest, EachSampleIsClippedOnItsOwnWithItsSignKept)
{
    const auto c = GetParam();
    const float amplitude = std::pow (10.0f, c.inputDb / 20.0f);

    // Loud and quiet neighbours must not matter: the clipper has no memory.
    for (float previous : { 0.0f, 4.0f, 0.001f })
    {
        for (float sign : { 1.0f, -1.0f })
        {
            auto clipper = CompressorStage::makeFinalClipper();
            // The first sample leaves whatever state a loud, silent or quiet predecessor would
            // leave; only the second sample is checked.
            float samples[] { previous, sign * amplitude };
            clipper.process (samples, 2, false);
            EXPECT_NEAR (testsignals::levelDb (samples[1]), c.expectedOutputDb, 0.0005f) << previous;
            EXPECT_EQ (std::signbit (samples[1]), sign < 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, FinalClipperLevelTest,
                          ::testing::Values (ClipCase { 6.0f, -1.992f },
                                             ClipCase { 0.0f, -1.998f },
                                             ClipCase { 20.0f, -1.978f },
                                             ClipCase { -1.0f, -1.999f }));

TEST (FinalClipperTest, SamplesAtOrBelowMinusTwoDbfsPassBitForBit)
{
    auto clipper = CompressorStage::makeFinalClipper();
    // The largest float whose level the stage computes as -2 dBFS or less.
    float atThreshold = std::pow (10.0f, -2.0f / 20.0f);
    // Stepping down one float at a time from the rounded pow result finds the exact value that
    // levelDb places at -2 dB, so the test does not depend on how pow rounds.
    while (testsignals::levelDb (atThreshold) > -2.0f)
        atThreshold = std::nextafter (atThreshold, 0.0f);
    std::vector<float> input { 3.0f, atThreshold, -atThreshold, 0.5f, 2.0f, -0.1f, 1.0e-6f, 0.0f, 0.79f, -5.0f, 0.3f };
    auto output = input;
    clipper.process (output.data(), (int) output.size(), false);

    for (size_t i = 0; i < input.size(); ++i)
    {
        if (std::abs (input[i]) <= atThreshold)
            EXPECT_EQ (output[i], input[i]) << i;
        else
            EXPECT_NEAR (testsignals::levelDb (output[i]), -2.0f + 0.001f * (testsignals::levelDb (input[i]) + 2.0f), 1e-4f) << i;
    }
    // With no makeup gain, samples below the threshold come out exactly as they went in.
    EXPECT_EQ (clipper.makeupDb, 0.0f);
}

TEST (NonFiniteInputTest, OneBadSampleDoesNotSilenceTheStagesForGood)
{
    // An infinite or NaN sample must not poison the gain state: the samples
    // after it are processed as if it had never come.
    const float bad[] { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN() };

    for (float badSample : bad)
    {
        auto clipper = CompressorStage::makeFinalClipper();
        float samples[] { 3.0f, badSample, 3.0f, 0.5f };
        clipper.process (samples, 4, false);
        // The 3.0 after the bad sample is clipped as usual to about -1.9885 dB, and 0.5 (about -6
        // dB) passes unchanged, so no gain is left over from the bad sample.
        EXPECT_NEAR (testsignals::levelDb (samples[2]), -1.9885f, 0.001f) << badSample;
        EXPECT_EQ (samples[3], 0.5f) << badSample;
        EXPECT_TRUE (std::isfinite (clipper.gainDb));

        CompressorStage compressor;
        compressor.thresholdDb = -20.0f;
        compressor.slope = -0.5f;
        // With 1000 samples before the bad one and 999 after it, the compressor settles on both
        // sides, so the last sample must match the one just before the bad sample.
        std::vector<float> signal (2000, 0.5f);
        signal[1000] = badSample;
        compressor.process (signal.data(), (int) signal.size(), true);
        EXPECT_TRUE (std::isfinite (compressor.gainDb)) << badSample;
        EXPECT_TRUE (std::isfinite (signal.back()));
        EXPECT_NEAR (signal.back(), signal[999], 1e-6f);
    }
}
} // namespace
