#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lookAheadSeconds = 0.0015;
constexpr double releaseSeconds = 0.05;
// The limiter's own estimate of the peak and a meter's differ by a few
// hundredths of a dB (different interpolators, the gain's own movement).
constexpr double safetyMarginDb = 0.1;
constexpr double kaiserBeta = 7.0;
} // namespace

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double ceilingDb)
    : channels (numChannels),
      lookAhead (std::max (4, (int) std::lround (lookAheadSeconds * sampleRate))),
      ceiling ((float) std::pow (10.0, (ceilingDb - safetyMarginDb) / 20.0)),
      releaseCoefficient ((float) std::exp (-1.0 / (releaseSeconds * sampleRate)))
{
    // Windowed-sinc interpolators for the points 1/4, 2/4 and 3/4 of the way
    // from the middle sample of the history to the next one.
    const double besselAtBeta = std::cyl_bessel_i (0.0, kaiserBeta);
    for (int p = 1; p < phases; ++p)
        for (int k = 0; k < historyLength; ++k)
        {
            const double distance = (double) p / phases - (double) (k - halfTaps + 1);
            const double sinc = distance == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * distance)
                                                             / (juce::MathConstants<double>::pi * distance);
            const double ratio = distance / halfTaps;
            const double window = std::abs (ratio) >= 1.0 ? 0.0
                                  : std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (1.0 - ratio * ratio)) / besselAtBeta;
            interpolation[(size_t) p - 1][(size_t) k] = (float) (sinc * window);
        }

    history.assign ((size_t) channels, std::vector<float> (2 * historyLength, 0.0f));
    delay.assign ((size_t) channels, std::vector<float> ((size_t) latencySamples() + 1, 0.0f));
    requiredRing.assign ((size_t) lookAhead, 1.0f);
    releasedRing.assign ((size_t) lookAhead, 1.0f);
    releasedSum = lookAhead;
}

float TruePeakLimiter::peakOfNewestSegment() const noexcept
{
    // The segment from the history's middle sample to the next one: its two
    // ends and the three points between them.
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = history[(size_t) c].data() + historyPosition; // oldest first
        peak = std::max (peak, std::abs (x[halfTaps - 1]));
        for (const auto& taps : interpolation)
        {
            float sum = 0.0f;
            for (int k = 0; k < historyLength; ++k)
                sum += x[k] * taps[(size_t) k];
            peak = std::max (peak, std::abs (sum));
        }
    }
    return peak;
}

float TruePeakLimiter::processFrame (float peakGain) noexcept
{
    // A segment's peak limits both its ends.
    const float required = std::min (peakGain, previousRequired);
    previousRequired = peakGain;

    // Hold the lowest requirement over the look-ahead; let it rise again no
    // faster than the release; average over the look-ahead so the gain ramps.
    // Every gain averaged for a sample is at or below that sample's
    // requirement, so the average is too.
    requiredRing[(size_t) ringPosition] = required;
    const float held = *std::min_element (requiredRing.begin(), requiredRing.end());
    released = std::min (held, 1.0f - (1.0f - released) * releaseCoefficient);
    releasedSum += released - releasedRing[(size_t) ringPosition];
    releasedRing[(size_t) ringPosition] = released;
    ringPosition = (ringPosition + 1) % lookAhead;
    if (ringPosition == 0) // keep rounding errors from piling up
    {
        releasedSum = 0.0;
        for (float g : releasedRing)
            releasedSum += g;
    }
    return (float) std::min (1.0, releasedSum / lookAhead);
}

void TruePeakLimiter::process (juce::AudioBuffer<float>& block, int offset, int count) noexcept
{
    const int delayLength = (int) delay.front().size();
    for (int i = offset; i < offset + count; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& ring = history[(size_t) c];
            const float x = block.getSample (c, i);
            ring[(size_t) historyPosition] = x;
            ring[(size_t) (historyPosition + historyLength)] = x;
        }
        historyPosition = (historyPosition + 1) % historyLength;

        const float peak = peakOfNewestSegment();
        const float gain = processFrame (peak > ceiling ? ceiling / peak : 1.0f);

        for (int c = 0; c < channels; ++c)
        {
            auto& line = delay[(size_t) c];
            line[(size_t) delayPosition] = block.getSample (c, i);
            const int readPosition = (delayPosition + 1) % delayLength; // the oldest: latency samples ago
            block.setSample (c, i, line[(size_t) readPosition] * gain);
        }
        delayPosition = (delayPosition + 1) % delayLength;
    }
}
