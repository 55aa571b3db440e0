/*
 * Checks the momentary loudness meter and its window of bins. Readings change only when a bin of
 * samples completes, and a full-scale 997 Hz sine climbs bin by bin to about -3.01. Silence reads
 * -300, and results must not depend on how the signal is cut into blocks. Further tests cover the
 * bin counters, cleared buffers and re-preparing, and how many bins a second and samples per bin
 * each sample rate gets.
 */
#include "TestSignals.h"
#include "engine/LoudnessMeter.h"

#include <gtest/gtest.h>
#include <array>

namespace
{
// Wraps a slice of the vector as a one-channel buffer without copying, runs the meter over it and
// returns the new reading.
float measure (LoudnessMeter& meter, std::vector<float>& samples, size_t start, int count)
{
    float* channels[] { samples.data() + start };
    const juce::AudioBuffer<float> view (channels, 1, count);
    meter.process (view);
    return meter.momentaryLoudness;
}

class SineReadingTest : public ::testing::TestWithParam<double> {};

TEST_P (SineReadingTest, FullScale997HzSineFillsTheWindowBinByBin)
{
    const double rate = GetParam();
    LoudnessMeter meter;
    meter.prepareToPlay (rate, 1, 512);
    const int bin = meter.getSamplesPerBin();
    auto sine = testsignals::sine (997.0, 1.0, rate, bin * 40);

    // One sample short of the first bin leaves the reading at its initial -300.
    EXPECT_EQ (measure (meter, sine, 0, bin - 1), -300.0f) << "no reading before the first bin completes";
    // With k of the 8 bins in the 400 ms window filled, the reading is -3.01 + 10·log10(k/8): k =
    // 1 gives about -12.03, k = 2 gives -9.03 and k = 8 gives -3.01.
    const std::array<float, 8> expected { -12.03f, -9.03f, -7.27f, -6.02f, -5.05f, -4.26f, -3.59f, -3.01f };
    // The first step feeds only the one sample missing from bin 1; later steps feed whole bins.
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (measure (meter, sine, k == 0 ? (size_t) bin - 1 : k * (size_t) bin, k == 0 ? 1 : bin), expected[k], 0.01f)
            << "bin " << k + 1;

    // Once the window is full, the reading holds at -3.01.
    for (size_t k = expected.size(); k < 40; ++k)
        EXPECT_NEAR (measure (meter, sine, k * (size_t) bin, bin), -3.01f, 0.01f) << "bin " << k + 1;
}

INSTANTIATE_TEST_SUITE_P (EngineRates, SineReadingTest, ::testing::Values (48000.0, 44100.0));

TEST (LoudnessMeterTest, ReadingOnlyChangesWhenABinCompletes)
{
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto sine = testsignals::sine (997.0, 0.5, 48000.0, 48000);
    float last = meter.momentaryLoudness;
    int completions = 0;
    for (size_t start = 0; start + 512 <= sine.size(); start += 512)
    {
        const auto before = meter.getCurrentBin();
        const float reading = measure (meter, sine, start, 512);
        // A reading may change only on a block that advanced the bin index.
        if (meter.getCurrentBin() != before)
            ++completions;
        else
            EXPECT_EQ (reading, last) << "at " << start;
        last = reading;
    }
    EXPECT_EQ (completions, 19); // 93 blocks of 512 cover 19 whole bins of 2400
}

TEST (LoudnessMeterTest, SilenceReadsMinusThreeHundredOnceTheFilterTailsEnd)
{
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto signal = testsignals::sine (60.0, 1.0, 48000.0, 48000);
    // One second of a 60 Hz sine followed by two seconds of zeros.
    signal.resize (48000 * 3, 0.0f);

    measure (meter, signal, 0, 48000);
    EXPECT_GT (meter.momentaryLoudness, -10.0f);
    // 24000 samples are ten bins, more than the eight in the window, so the window holds only
    // silence. The reading is exactly -300 only if the filtered signal has fully reached zero by
    // then.
    measure (meter, signal, 48000, 24000);
    EXPECT_EQ (meter.momentaryLoudness, -300.0f) << "half a second of silence after the signal";
    measure (meter, signal, 72000, 72000);
    EXPECT_EQ (meter.momentaryLoudness, -300.0f);
}

TEST (LoudnessMeterTest, FiveThousandSamplesCompleteTwoBinsAndLeaveTwoHundred)
{
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto noise = testsignals::pinkNoise (0.3, 5000, 11);
    const auto original = noise;
    measure (meter, noise, 0, 5000);

    // 5000 = 2 × 2400 + 200.
    EXPECT_EQ (meter.getCurrentBin(), 2);
    EXPECT_EQ (meter.getSamplesInCurrentBin(), 200);
    EXPECT_EQ (noise, original) << "the measured block is left unchanged";
    EXPECT_GT (meter.momentaryLoudness, -300.0f);
}

TEST (LoudnessMeterTest, BlockLengthDoesNotChangeTheMeasurement)
{
    auto speech = testsignals::speechLike (48000.0, 60000, 5);
    LoudnessMeter whole, pieces;
    whole.prepareToPlay (48000.0, 1, 512); // a single 60000-sample block is longer than the work buffer
    pieces.prepareToPlay (48000.0, 1, 512);

    measure (whole, speech, 0, (int) speech.size());
    // 441 does not divide 2400, so bins keep completing in the middle of blocks.
    for (size_t start = 0; start < speech.size(); start += 441)
        measure (pieces, speech, start, (int) std::min<size_t> (441, speech.size() - start));

    // Exact equality: both ways of feeding the signal must give the same arithmetic.
    EXPECT_EQ (whole.momentaryLoudness, pieces.momentaryLoudness);
    EXPECT_EQ (whole.getCurrentBin(), pieces.getCurrentBin());
    EXPECT_EQ (whole.getSamplesInCurrentBin(), pieces.getSamplesInCurrentBin());
}

TEST (LoudnessMeterTest, ClearedBlockCountsAsSilence)
{
    LoudnessMeter flagged, zeros;
    // Blocks of 2400 samples are one whole bin each at 48 kHz.
    flagged.prepareToPlay (48000.0, 1, 2400);
    zeros.prepareToPlay (48000.0, 1, 2400);
    auto sine = testsignals::sine (997.0, 1.0, 48000.0, 9600);
    measure (flagged, sine, 0, 9600);
    measure (zeros, sine, 0, 9600);

    // A buffer only flagged as cleared must give the same reading as one holding real zeros.
    juce::AudioBuffer<float> cleared (1, 2400);
    cleared.clear();
    ASSERT_TRUE (cleared.hasBeenCleared());
    std::vector<float> silence (2400, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        flagged.process (cleared);
        measure (zeros, silence, 0, 2400);
        EXPECT_EQ (flagged.momentaryLoudness, zeros.momentaryLoudness);
    }
    // After four sine bins and three silent ones, half of the eight-bin window holds the sine,
    // giving about -3.01 − 3.01 = -6.02.
    EXPECT_LT (flagged.momentaryLoudness, -5.0f);
}

TEST (LoudnessMeterTest, PreparingAgainStartsAFreshMeasurement)
{
    LoudnessMeter meter;
    meter.prepareToPlay (48000.0, 1, 512);
    auto sine = testsignals::sine (997.0, 1.0, 48000.0, 24000);
    measure (meter, sine, 0, 24000);
    ASSERT_GT (meter.momentaryLoudness, -4.0f);

    // Preparing again drops the earlier history, so the first bin reads -12.03, as in a fresh
    // meter.
    meter.prepareToPlay (48000.0, 1, 512);
    EXPECT_EQ (meter.momentaryLoudness, -300.0f);
    EXPECT_EQ (meter.getCurrentBin(), 0);
    EXPECT_NEAR (measure (meter, sine, 0, 2400), -12.03f, 0.01f);
}

struct BinLayoutCase
{
    double sampleRate;
    int binRate;
    int samplesPerBin;
    int binsFor400ms;
};

class BinLayoutTest : public ::testing::TestWithParam<BinLayoutCase> {};

TEST_P (BinLayoutTest, BinsHoldAWholeNumberOfSamplesWherePossible)
{
    const auto c = GetParam();
    LoudnessMeter meter;
    meter.prepareToPlay (c.sampleRate, 1, 512);
    EXPECT_EQ (meter.getBinRate(), c.binRate);
    // The ring of bins holds three seconds' worth.
    EXPECT_EQ (meter.getNumberOfBins(), 3 * c.binRate);
    EXPECT_EQ (meter.getSamplesPerBin(), c.samplesPerBin);
    EXPECT_EQ (meter.getBinsFor400ms(), c.binsFor400ms);
}

// At 22050 Hz, twenty bins a second would need 1102.5 samples, and the case expects 30 bins of 735
// instead. At 11025 Hz, ten bins a second give 1102.5, and the case expects 1102. The 400 ms
// window is 0.4 × bins per second: 8, 12 or 4.
INSTANTIATE_TEST_SUITE_P (Rates, BinLayoutTest,
                          ::testing::Values (BinLayoutCase { 44100.0, 20, 2205, 8 },
                                             BinLayoutCase { 48000.0, 20, 2400, 8 },
                                             BinLayoutCase { 32000.0, 20, 1600, 8 },
                                             BinLayoutCase { 96000.0, 20, 4800, 8 },
                                             BinLayoutCase { 22050.0, 30, 735, 12 },
                                             BinLayoutCase { 11025.0, 10, 1102, 4 }));
} // namespace
