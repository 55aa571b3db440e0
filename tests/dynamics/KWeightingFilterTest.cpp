/*
 * Checks the two biquads of the BS.1770 K-weighting chain. At 48 kHz the stored reference
 * coefficients must come back exactly, and the prototype design must reproduce them; at 44.1 kHz
 * the design must give known values. The tests also check that an impulse response dies to exact
 * zeros, and that each prepared channel filters with its own state while an out-of-range channel
 * is left untouched.
 */
#include "engine/SecondOrderIIRFilter.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using Coefficients = SecondOrderIIRFilter::Coefficients;

// Compares element by element, so a failure names the coefficient index.
void expectCoefficientsNear (const Coefficients& actual, const Coefficients& expected, double tolerance)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "coefficient " << i;
}

const Coefficients preFilterAt48k { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
const Coefficients highPassAt48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

TEST (KWeightingFilterTest, At48kHzTheReferenceCoefficientsAreUsedAsTheyStand)
{
    auto pre = SecondOrderIIRFilter::makeKWeightingPreFilter();
    auto high = SecondOrderIIRFilter::makeKWeightingHighPass();
    pre.prepareToPlay (48000.0, 1);
    high.prepareToPlay (48000.0, 1);
    // EXPECT_EQ rather than a tolerance, because at 48 kHz the reference table is expected as it
    // stands, while the prototype only has to come within 1e-12 of it.
    EXPECT_EQ (pre.getCoefficients(), preFilterAt48k);
    EXPECT_EQ (high.getCoefficients(), highPassAt48k);
}

TEST (KWeightingFilterTest, PrototypeReproducesTheReferenceAt48kHz)
{
    expectCoefficientsNear (SecondOrderIIRFilter::makeKWeightingPreFilter().prototypeCoefficients (48000.0), preFilterAt48k, 1e-12);
    expectCoefficientsNear (SecondOrderIIRFilter::makeKWeightingHighPass().prototypeCoefficients (48000.0), highPassAt48k, 1e-12);
}

TEST (KWeightingFilterTest, At44100HzThePrototypeGivesTheKnownCoefficients)
{
    auto pre = SecondOrderIIRFilter::makeKWeightingPreFilter();
    auto high = SecondOrderIIRFilter::makeKWeightingHighPass();
    pre.prepareToPlay (44100.0, 2);
    high.prepareToPlay (44100.0, 2);
    expectCoefficientsNear (pre.getCoefficients(),
                            { 1.5308412300503478, -2.650979995154729, 1.1690790799215869, -1.6636551132560202, 0.7125954280732254 },
                            1e-13);
    expectCoefficientsNear (high.getCoefficients(),
                            { 0.9995600645425144, -1.999120129085029, 0.9995600645425144, -1.9891696736297957, 0.9891990357870394 },
                            1e-13);
}

TEST (KWeightingFilterTest, ImpulseTailEndsInExactZeros)
{
    auto high = SecondOrderIIRFilter::makeKWeightingHighPass();
    high.prepareToPlay (48000.0, 1);
    // Two seconds of signal. The nonzero sample at 100 shows the filter responded, and every
    // sample from one second on must be exactly zero, not merely tiny.
    std::vector<float> signal (96000, 0.0f);
    signal[0] = 1.0f;
    high.process (signal.data(), (int) signal.size(), 0);

    EXPECT_NE (signal[100], 0.0f);
    for (size_t i = 48000; i < signal.size(); ++i)
        ASSERT_EQ (signal[i], 0.0f) << i;
}

TEST (KWeightingFilterTest, ChannelsKeepTheirOwnState)
{
    auto pre = SecondOrderIIRFilter::makeKWeightingPreFilter();
    pre.prepareToPlay (48000.0, 2);
    std::vector<float> a { 1.0f, 0.0f, 0.0f, 0.0f }, b { 0.0f, 0.0f, 0.0f, 0.0f };
    pre.process (a.data(), 4, 0);
    pre.process (b.data(), 4, 1);
    // The first output for a unit impulse equals the first coefficient of the pre-filter.
    EXPECT_FLOAT_EQ (a[0], 1.53512485958697f);
    for (float x : b)
        EXPECT_EQ (x, 0.0f);

    // Only channels 0 and 1 were prepared, so channel 2 must leave the sample as it is.
    std::vector<float> outOfRange { 0.5f };
    pre.process (outOfRange.data(), 1, 2);
    EXPECT_EQ (outOfRange[0], 0.5f);
}
} // namespace
