// Frequency smoothing of the noise-reduction curve through a lag window on
// its linear-gain impulse response.
#include "spectral/GainCurves.h"
#include "spectral/RealTransform.h"
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using GainCurves::Curve;

Curve smooth (const Curve& raw)
{
    RealTransform transform (SpectralEnhancer::fftOrder);
    // Stale contents must not matter.
    std::fill (transform.samples(), transform.samples() + transform.size(), 123.0f);
    std::fill (transform.bins(), transform.bins() + transform.numBins(), std::complex<float> (123.0f, 45.0f));
    Curve smoothed {};
    // Returns a fresh curve each time, so cases don't share state through the transform.
    GainCurves::smoothNoiseReductionCurve (raw, smoothed, transform);
    return smoothed;
}

// The same steps in double precision with direct sums.
Curve reference (const Curve& raw)
{
    // Reference steps: exp(-raw) gives linear gains, an inverse DFT gives the impulse response,
    // the lag window is applied, a forward DFT follows, and -log gives the result back in curve
    // form.
    constexpr int n = GainCurves::transformLength;
    std::vector<double> cosine (n);
    for (int i = 0; i < n; ++i)
        cosine[(std::size_t) i] = std::cos (2.0 * M_PI * i / n);

    std::vector<double> v (n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
        v[(std::size_t) k] = std::exp (-(double) raw[(std::size_t) std::min (k, 393)]);

    std::vector<double> h (n);
    for (int t = 0; t < n; ++t)
    {
        // Inverse real DFT of a real spectrum: DC plus Nyquist with alternating sign, plus twice
        // each cosine in between, all over n. The result is even in t.
        double sum = v[0] + v[n / 2] * (t % 2 == 0 ? 1.0 : -1.0);
        for (int k = 1; k < n / 2; ++k)
            sum += 2.0 * v[(std::size_t) k] * cosine[(std::size_t) ((k * t) % n)];
        h[(std::size_t) t] = sum / n;
    }

    for (int lag = 0; lag < n; ++lag)
    {
        // The circular distance from lag 0 weights lag and n - lag alike, so h stays even.
        const int distance = std::min (lag, n - lag);
        // Lags closer than 64 and the lag n/2 keep their values. From 64 the weight falls
        // linearly, for example 1 at 64 and 0.5 at 160, and from 256 on it is 0.
        if (lag == n / 2 || distance < 64)
            continue;
        h[(std::size_t) lag] *= distance < 256 ? (256.0 - distance) / 192.0 : 0.0;
    }

    // h is even, so H is real.
    Curve result {};
    for (int k = 0; k < 394; ++k)
    {
        double sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum += h[(std::size_t) t] * cosine[(std::size_t) ((k * t) % n)];
        // -log of the magnitude puts the linear gain back into the curve's form.
        result[(std::size_t) k] = (float) -std::log (std::abs (sum));
    }
    return result;
}

struct ConstantCase { float value; };

class ConstantCurve : public ::testing::TestWithParam<ConstantCase> {};

TEST_P (ConstantCurve, SmoothsToItself)
{
    Curve raw {};
    raw.fill (GetParam().value);
    const auto smoothed = smooth (raw);
    // A flat curve's impulse response is a single spike at lag 0, which the window keeps, so the
    // curve comes back unchanged.
    for (int k = 0; k < 394; ++k)
        ASSERT_NEAR (smoothed[(std::size_t) k], GetParam().value, 1e-4f) << "bin " << k;
}

INSTANTIATE_TEST_SUITE_P (Cases, ConstantCurve, ::testing::Values (
    ConstantCase { 0.0f }, ConstantCase { 0.5f }, ConstantCase { 2.5f }, ConstantCase { -1.0f }, ConstantCase { 8.0f }));

TEST (NoiseReductionSmoothing, MatchesDirectComputation)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> uniform (0.0f, 2.5f);
    Curve raw {};
    for (auto& value : raw)
        value = uniform (generator);
    raw[0] = raw[1] = 2.5f;

    const auto smoothed = smooth (raw);
    const auto expected = reference (raw);
    // The 2e-4 margin covers float against double; the expected values come from direct sums.
    for (int k = 0; k < 394; ++k)
        ASSERT_NEAR (smoothed[(std::size_t) k], expected[(std::size_t) k], 2e-4f) << "bin " << k;
}

TEST (NoiseReductionSmoothing, SpreadsAStepOverNeighbouringBins)
{
    Curve raw {};
    for (int k = 200; k < 394; ++k)
        raw[(std::size_t) k] = 2.0f;

    const auto smoothed = smooth (raw);
    // Far from the step at bin 200 the levels hold; at the edge the step is blurred, so 199 rises
    // and 200 drops.
    EXPECT_NEAR (smoothed[150], 0.0f, 0.02f);
    EXPECT_NEAR (smoothed[250], 2.0f, 0.02f);
    EXPECT_GT (smoothed[199], 0.2f);
    EXPECT_LT (smoothed[200], 1.8f);
}

TEST (NoiseReductionSmoothing, UnusableResponseBecomesFiveInEveryBin)
{
    Curve raw {};
    raw.fill (200.0f); // e^-200 is zero in single precision
    const auto smoothed = smooth (raw);
    for (int k = 0; k < 394; ++k)
        ASSERT_EQ (smoothed[(std::size_t) k], 5.0f) << "bin " << k;
}

TEST (NoiseReductionSmoothing, EnhancerUpdatesDenoiseGain)
{
    auto enhancer = std::make_unique<SpectralEnhancer>();
    Curve raw {};
    raw.fill (1.5f);
    // A flat curve, as in ConstantCurve, should leave denoiseGain at 1.5 in every bin.
    enhancer->updateDenoiseGain (raw);
    for (int k = 0; k < 394; ++k)
        ASSERT_NEAR (enhancer->denoiseGain[(std::size_t) k], 1.5f, 1e-4f);
}

// The training code reproduces this path (expansion, bound, smoothing, the
// bins above 393) to train on what the listener gets; both must agree.
TEST (NoiseReductionSmoothing, MatchesTheTrainingGainPath)
{
    // The fixture gives, for each case, band values, a bound, an expected gain per curve bin and
    // the gain above bin 393.
    const auto fixture = juce::JSON::parse (juce::File (VB_SOURCE_DIR "/tests/fixtures/gain_path_parity.json"));
    const auto* cases = fixture["cases"].getArray();
    ASSERT_NE (cases, nullptr);
    ASSERT_GE (cases->size(), 5);

    for (const auto& item : *cases)
    {
        SCOPED_TRACE (item["name"].toString());
        GainCurves::BandValues bands {};
        for (int b = 0; b < GainCurves::numBands; ++b)
            bands[(std::size_t) b] = (float) (double) item["birds"][b];

        Curve raw {};
        // Bands are expanded to bins under the case's bound, then smoothed as the enhancer does.
        GainCurves::expandBandsToBins (bands, (float) (double) item["bound"], raw);
        const auto smoothed = smooth (raw);

        for (int k = 0; k < GainCurves::curveLength; ++k)
            ASSERT_NEAR (smoothed[(std::size_t) k], (double) item["gains"][k], 1e-5) << "bin " << k;
        // Bin 1024, beyond the curve, must read the value the fixture gives for bins above 393.
        EXPECT_NEAR (GainCurves::valueForBin (smoothed, 1024), (double) item["gain_above_393"], 1e-5);
    }
}
}
