#pragma once

#include <array>
#include <vector>

// Biquad with one state per channel, direct form II in double precision.
// Holds reference coefficients for 48 kHz and the analogue prototype
// (gains of the s², s/Q and constant terms) from which the coefficients for
// any other rate are derived by the bilinear transform.
class SecondOrderIIRFilter
{
public:
    using Coefficients = std::array<double, 5>; // b0, b1, b2, a1, a2

    SecondOrderIIRFilter (const Coefficients& coefficientsAt48kHz,
                          double qualityFactor, double highGainVH, double bandGainVB,
                          double lowGainVL, double warpedFrequencyAt48kHz) noexcept;
    virtual ~SecondOrderIIRFilter() = default;

    // The two K-weighting stages of BS.1770.
    static SecondOrderIIRFilter makeKWeightingPreFilter() noexcept;
    static SecondOrderIIRFilter makeKWeightingHighPass() noexcept;

    // Allocates zeroed state for the channels and chooses the coefficients.
    virtual void prepareToPlay (double sampleRate, int channels);

    // The prototype's coefficients at a rate (used for every rate but 48 kHz).
    Coefficients prototypeCoefficients (double sampleRate) const noexcept;

    // Filters one channel in place; outputs at or below 1e-8 become 0 so
    // that the tails of the filters end in exact silence.
    void process (float* samples, int count, int channel) noexcept;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    int getNumberOfChannels() const noexcept { return numberOfChannels; }

private:
    Coefficients referenceCoefficients;
    Coefficients coefficients;
    double q;
    double highGain;
    double bandGain;
    double lowGain;
    double omega; // pi * f0 / 48000
    int numberOfChannels = 0;
    std::vector<double> state1, state2;
};
