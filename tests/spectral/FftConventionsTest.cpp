// juce::dsp::FFT behaves the same whether FFTW or JUCE's own fallback sits
// behind it (this file runs in both builds): unnormalised forward transform,
// inverse scaled by 1/N, imaginary parts of DC and Nyquist ignored by the inverse.
#include "spectral/SpectralEnhancer.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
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

double cosTable (long long index) { return std::cos (2.0 * M_PI * (double) (index % n) / n); }
double sinTable (long long index) { return std::sin (2.0 * M_PI * (double) (index % n) / n); }

TEST (FftConventions, ForwardTransformIsTheUnnormalisedDft)
{
    RecordProperty ("fftEngine", JUCE_DSP_USE_STATIC_FFTW ? "FFTW" : "JUCE fallback");
    const auto frame = randomValues (n, 1);
    std::vector<float> buffer (2 * n, 0.0f);
    std::copy (frame.begin(), frame.end(), buffer.begin());

    juce::dsp::FFT fft (SpectralEnhancer::fftOrder);
    fft.performRealOnlyForwardTransform (buffer.data(), true);

    double worst = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        std::complex<double> expected;
        for (int t = 0; t < n; ++t)
            expected += (double) frame[(std::size_t) t] * std::complex<double> (cosTable ((long long) k * t), -sinTable ((long long) k * t));
        worst = std::max (worst, std::abs (expected - std::complex<double> (buffer[2 * (std::size_t) k], buffer[2 * (std::size_t) k + 1])));
    }
    EXPECT_LT (worst, 1e-3); // values reach ~40; float rounding stays far below
}

TEST (FftConventions, InverseIsScaledAndIgnoresDcAndNyquistImaginaryParts)
{
    const auto re = randomValues (bins, 2);
    const auto im = randomValues (bins, 3);

    std::vector<float> buffer (2 * n, 0.0f);
    for (int k = 0; k < bins; ++k)
    {
        buffer[2 * (std::size_t) k] = re[(std::size_t) k];
        buffer[2 * (std::size_t) k + 1] = im[(std::size_t) k]; // bins 0 and 1024 get junk imaginary parts
    }

    juce::dsp::FFT fft (SpectralEnhancer::fftOrder);
    fft.performRealOnlyInverseTransform (buffer.data());

    double worst = 0.0;
    for (int t = 0; t < n; ++t)
    {
        double expected = re[0] + re[(std::size_t) n / 2] * ((t % 2) == 0 ? 1.0 : -1.0);
        for (int k = 1; k < n / 2; ++k)
            expected += 2.0 * (re[(std::size_t) k] * cosTable ((long long) k * t) - im[(std::size_t) k] * sinTable ((long long) k * t));
        expected /= n;
        worst = std::max (worst, std::abs (expected - (double) buffer[(std::size_t) t]));
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (FftConventions, ForwardThenInverseReturnsTheFrame)
{
    const auto frame = randomValues (n, 4);
    std::vector<float> buffer (2 * n, 0.0f);
    std::copy (frame.begin(), frame.end(), buffer.begin());

    juce::dsp::FFT fft (SpectralEnhancer::fftOrder);
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    fft.performRealOnlyInverseTransform (buffer.data());

    for (int t = 0; t < n; ++t)
        ASSERT_NEAR (buffer[(std::size_t) t], frame[(std::size_t) t], 1e-5f) << "sample " << t;
}
}
