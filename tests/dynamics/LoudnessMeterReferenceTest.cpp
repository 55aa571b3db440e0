/*
 * Feeds each test signal to the meter and to a libebur128 state one meter bin at a time, and after
 * each bin compares the two momentary readings. The cases cover sines at several frequencies and
 * levels, pink noise and a speech-like signal, each at 44.1 and 48 kHz. Each case is named after
 * its signal and rate, so a failure shows which one it was.
 */
#include "TestSignals.h"
#include "engine/LoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>
#include <memory>
#include <string>

// Compares the meter with libebur128, an independent BS.1770 implementation,
// in momentary mode. At each bin completion both windows cover exactly the
// last 400 ms, so the readings must agree once the window is full.
namespace
{
struct ReferenceCase
{
    std::string name;
    double sampleRate;
    std::function<std::vector<float> (double rate, int length)> makeSignal;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo (const ReferenceCase& c, std::ostream* os) { *os << c.name; }

struct ReferenceMeterDeleter
{
    // ebur128_destroy takes the address of the pointer, so the deleter passes the address of its
    // own copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

class MeterAgainstReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (MeterAgainstReferenceTest, MomentaryReadingsAgreeWithinFiveHundredthsOfALoudnessUnit)
{
    const auto& c = GetParam();
    LoudnessMeter meter;
    meter.prepareToPlay (c.sampleRate, 1, 512);
    std::unique_ptr<ebur128_state, ReferenceMeterDeleter> reference (
        ebur128_init (1, (unsigned long) c.sampleRate, EBUR128_MODE_M));
    ASSERT_NE (reference, nullptr);

    const int bin = meter.getSamplesPerBin();
    // At 20 bins a second (2400 samples at 48 kHz, 2205 at 44.1 kHz), 120 bins give six seconds.
    const int bins = 120; // six seconds
    auto signal = c.makeSignal (c.sampleRate, bin * bins);

    int compared = 0;
    double worst = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        // The buffer refers to the signal in place, so both meters see exactly the same samples.
        float* channels[] { signal.data() + (size_t) k * (size_t) bin };
        meter.process (juce::AudioBuffer<float> (channels, 1, bin));
        ASSERT_EQ (ebur128_add_frames_float (reference.get(), channels[0], (size_t) bin), EBUR128_SUCCESS);

        double expected = 0.0;
        ASSERT_EQ (ebur128_loudness_momentary (reference.get(), &expected), EBUR128_SUCCESS);
        // Readings before the meter's window holds 400 ms of bins are skipped, and so are readings
        // where the reference is below -70.
        if (k + 1 < meter.getBinsFor400ms() || expected < -70.0)
            continue;

        ++compared;
        worst = std::max (worst, std::abs (meter.momentaryLoudness - expected));
        EXPECT_NEAR (meter.momentaryLoudness, expected, 0.05) << "bin " << k + 1;
    }
    // More than half the bins must have been compared, so a signal that is mostly skipped cannot
    // pass.
    EXPECT_GT (compared, bins / 2);
    // The largest difference is written to the test report as a property.
    RecordProperty ("worstDifferenceLU", std::to_string (worst));
}

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    for (double rate : { 44100.0, 48000.0 })
    {
        const auto suffix = std::to_string ((int) rate);
        cases.push_back ({ "Sine100Hz_" + suffix, rate, [] (double r, int n) { return testsignals::sine (100.0, 0.5, r, n); } });
        cases.push_back ({ "Sine997Hz_" + suffix, rate, [] (double r, int n) { return testsignals::sine (997.0, 1.0, r, n); } });
        cases.push_back ({ "Sine6kHz_" + suffix, rate, [] (double r, int n) { return testsignals::sine (6000.0, 0.1, r, n); } });
        cases.push_back ({ "Sine40Hz_" + suffix, rate, [] (double r, int n) { return testsignals::sine (40.0, 0.7, r, n); } });
        cases.push_back ({ "PinkNoise_" + suffix, rate, [] (double, int n) { return testsignals::pinkNoise (0.5, n, 1234); } });
        cases.push_back ({ "SpeechLike_" + suffix, rate, [] (double r, int n) { return testsignals::speechLike (r, n, 99); } });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Signals, MeterAgainstReferenceTest, ::testing::ValuesIn (referenceCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
