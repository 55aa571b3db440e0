/*
 * Builds and runs the two K-weighting biquads. Each filter keeps a fixed coefficient set for 48
 * kHz plus the gains of its analogue prototype, and prepareToPlay either copies the 48 kHz set or
 * derives a new one by the bilinear transform. prepareToPlay must run before process, because it
 * sizes the per-channel state that process reads and writes. process filters one channel's block
 * in place and keeps that channel's two state values for the next block.
 */
#include "engine/SecondOrderIIRFilter.h"

#include <cmath>

SecondOrderIIRFilter::SecondOrderIIRFilter (const Coefficients& coefficientsAt48kHz,
                                            double qualityFactor, double highGainVH, double bandGainVB,
                                            double lowGainVL, double warpedFrequencyAt48kHz) noexcept
    : referenceCoefficients (coefficientsAt48kHz),
      coefficients (coefficientsAt48kHz),
      q (qualityFactor),
      highGain (highGainVH),
      bandGain (bandGainVB),
      lowGain (lowGainVL),
      omega (warpedFrequencyAt48kHz)
{
}

SecondOrderIIRFilter SecondOrderIIRFilter::makeKWeightingPreFilter() noexcept
{
    // High shelf, f0 = 1681.974 Hz.
    return { { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
             0.7071752369554194, 1.5848647011308554, 1.2587209302325613, 1.000000000000008,
             0.11008497038849221 };
}

SecondOrderIIRFilter SecondOrderIIRFilter::makeKWeightingHighPass() noexcept
{
    // RLB high-pass, f0 = 38.135 Hz. Its prototype keeps a numerator gain that
    // normalises to 1 at 48 kHz.
    return { { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 },
             0.5003270373250421, 1.0049948987146884, 0.0, 0.0,
             0.0024959607321996717 };
}

void SecondOrderIIRFilter::prepareToPlay (double sampleRate, int channels)
{
    numberOfChannels = channels > 0 ? channels : 0;
    state1.assign ((size_t) numberOfChannels, 0.0);
    state2.assign ((size_t) numberOfChannels, 0.0);
    // The comparison is exact, so only exactly 48000.0 takes the stored set; 44100, or any other
    // rate, goes through the bilinear transform.
    coefficients = sampleRate == 48000.0 ? referenceCoefficients : prototypeCoefficients (sampleRate);
}

SecondOrderIIRFilter::Coefficients SecondOrderIIRFilter::prototypeCoefficients (double sampleRate) const noexcept
{
    // Prewarping: omega is pi·f0/48000, so the factor 48000/sampleRate turns it into
    // pi·f0/sampleRate; at 96 kHz the tangent's argument is half the stored omega.
    const double k = std::tan (omega * 48000.0 / sampleRate);
    const double kSquared = k * k;
    // Normalising divisor: every coefficient below is divided by it, so a0 becomes 1 and drops out
    // of the recursion.
    const double a0 = 1.0 + k / q + kSquared;

    return { (highGain + bandGain * k / q + lowGain * kSquared) / a0,
             2.0 * (lowGain * kSquared - highGain) / a0,
             (highGain - bandGain * k / q + lowGain * kSquared) / a0,
             2.0 * (kSquared - 1.0) / a0,
             (1.0 - k / q + kSquared) / a0 };
}

void SecondOrderIIRFilter::process (float* samples, int count, int channel) noexcept
{
    // A channel outside what prepareToPlay sized, or any call before prepareToPlay, leaves the
    // samples untouched instead of indexing past the state vectors.
    if (channel < 0 || channel >= numberOfChannels)
        return;

    const auto [b0, b1, b2, a1, a2] = coefficients;
    // The state is copied into locals for the loop and stored back afterwards, so each channel's
    // history carries from one block into the next.
    double s1 = state1[(size_t) channel];
    double s2 = state2[(size_t) channel];

    for (int i = 0; i < count; ++i)
    {
        // Direct form II: w is the internal node, fed back through the previous two w values, and
        // the output mixes w with those same two delayed values.
        const double w = (double) samples[i] - a1 * s1 - a2 * s2;
        const double y = b0 * w + b1 * s1 + b2 * s2;
        s2 = s1;
        s1 = w;
        // Only the written output is snapped to zero; the stored w values keep their exact tails.
        samples[i] = std::abs (y) <= 1.0e-8 ? 0.0f : (float) y;
    }

    state1[(size_t) channel] = s1;
    state2[(size_t) channel] = s2;
}
