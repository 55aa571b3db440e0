// The spectral stage's transform behaves the same whether FFTW or JUCE's own
// FFT sits behind it (this file runs in both builds): unnormalised forward
// transform, inverse scaled by 1/N, imaginary parts of DC and Nyquist ignored
// by the inverse, and the same results as juce::dsp::FFT within float rounding.
#include "spectral/RealTransform.h"
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// The frame is 2048 samples, since bin 1024 is the Nyquist bin (see below), and a real transform
// holds bins 0..n/2.
constexpr int n = SpectralEnhancer::frameLength;
constexpr int bins = SpectralEnhancer::numBins;

std::vector<float> randomValues (int count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> v ((std::size_t) count);
    for (auto& x : v)
        x = uniform (generator);
    return v;
}

// Reducing the index mod n before scaling keeps the angle small, so products such as 1024 * 2047
// don't lose precision in the cosine.
double cosTable (long long index) { return std::cos (2.0 * M_PI * (double) (index % n) / n); }
double sinTable (long long index) { return std::sin (2.0 * M_PI * (double) (index % n) / n); }

void setSamples (RealTransform& transform, const std::vector<float>& frame)
{
    // Copies frame.size() values, so callers pass exactly n samples.
    std::copy (frame.begin(), frame.end(), transform.samples());
}

void setBins (RealTransform& transform, const std::vector<float>& re, const std::vector<float>& im)
{
    // Only bins 0..bins-1 are written, so re and im need at least that many entries.
    for (int k = 0; k < bins; ++k)
        transform.bins()[k] = { re[(std::size_t) k], im[(std::size_t) k] };
}

TEST (FftConventions, ForwardTransformIsTheUnnormalisedDft)
{
    // Puts the backend the build uses into the test report, so a failure shows which one ran.
    RecordProperty ("fftEngine", JUCE_DSP_USE_STATIC_FFTW ? "FFTW" : "JUCE fallback");
    const auto frame = randomValues (n, 1);

    RealTransform transform (SpectralEnhancer::fftOrder);
    setSamples (transform, frame);
    transform.forward();

    double worst = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        std::complex<double> expected;
        // A direct O(n^2) DFT in double with exp(-2πikt/n), with no scaling, as the reference the
        // float transform must match.
        for (int t = 0; t < n; ++t)
            expected += (double) frame[(std::size_t) t] * std::complex<double> (cosTable ((long long) k * t), -sinTable ((long long) k * t));
        worst = std::max (worst, std::abs (expected - std::complex<double> (transform.bins()[k])));
    }
    EXPECT_LT (worst, 1e-3); // values reach ~40; float rounding stays far below
}

TEST (FftConventions, InverseIsScaledAndIgnoresDcAndNyquistImaginaryParts)
{
    const auto re = randomValues (bins, 2);
    const auto im = randomValues (bins, 3); // bins 0 and 1024 get junk imaginary parts

    RealTransform transform (SpectralEnhancer::fftOrder);
    setBins (transform, re, im);
    transform.inverse();

    double worst = 0.0;
    for (int t = 0; t < n; ++t)
    {
        // Real inverse by hand: DC and Nyquist give only their real parts, with Nyquist
        // alternating in sign with t. Bins 1..n/2-1 count twice for their mirrored negative
        // frequencies. The imaginary parts of bins 0 and 1024 never enter the sum.
        double expected = re[0] + re[(std::size_t) n / 2] * ((t % 2) == 0 ? 1.0 : -1.0);
        for (int k = 1; k < n / 2; ++k)
            expected += 2.0 * (re[(std::size_t) k] * cosTable ((long long) k * t) - im[(std::size_t) k] * sinTable ((long long) k * t));
        // The 1/N scaling that the transform's inverse must apply.
        expected /= n;
        worst = std::max (worst, std::abs (expected - (double) transform.samples()[t]));
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (FftConventions, ForwardThenInverseReturnsTheFrame)
{
    const auto frame = randomValues (n, 4);

    RealTransform transform (SpectralEnhancer::fftOrder);
    setSamples (transform, frame);
    transform.forward();
    transform.inverse();

    // Checks that the forward and inverse scalings together give back the frame at unit gain.
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR (transform.samples()[t], frame[(std::size_t) t], 1e-5f) << "sample " << t;
}

// The transform replaced juce::dsp::FFT in the spectral stage; the sound must
// not change beyond float rounding.
TEST (FftConventions, MatchesJuceFftWithinFloatRounding)
{
    juce::dsp::FFT fft (SpectralEnhancer::fftOrder);
    RealTransform transform (SpectralEnhancer::fftOrder);

    const auto frame = randomValues (n, 5);
    // juce::dsp::FFT works in place on 2n floats, with each bin's real and imaginary parts side by
    // side, so the buffer is twice the frame.
    std::vector<float> buffer (2 * n, 0.0f);
    std::copy (frame.begin(), frame.end(), buffer.begin());
    // true makes JUCE compute only the non-negative frequencies, the same bins RealTransform
    // produces.
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    setSamples (transform, frame);
    transform.forward();
    for (int k = 0; k < bins; ++k)
        ASSERT_LT (std::abs (transform.bins()[k] - std::complex<float> (buffer[2 * (std::size_t) k], buffer[2 * (std::size_t) k + 1])), 1e-4f)
            << "bin " << k;

    const auto re = randomValues (bins, 6);
    const auto im = randomValues (bins, 7);
    // Cleared so that no forward result is left in the buffer before the inverse input is written.
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    for (int k = 0; k < bins; ++k)
    {
        buffer[2 * (std::size_t) k] = re[(std::size_t) k];
        buffer[2 * (std::size_t) k + 1] = im[(std::size_t) k];
    }
    fft.performRealOnlyInverseTransform (buffer.data());
    setBins (transform, re, im);
    transform.inverse();
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR (transform.samples()[t], buffer[(std::size_t) t], 1e-7f) << "sample " << t;
}
}
