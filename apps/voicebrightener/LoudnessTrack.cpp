/*
 * Feeds a libebur128 momentary meter exactly up to each hop boundary and stores one 400 ms reading
 * per hop, a growing list with one value per 100 ms. loudnessOf applies BS.1770's absolute and
 * relative gates over any range of stored readings. blocksWithin converts a span of samples into
 * the range of readings that lie wholly inside it.
 */
#include "LoudnessTrack.h"

#include <cmath>

namespace
{
// At 48 kHz the hop is 4800 samples.
constexpr double blocksPerSecond = 10.0; // BS.1770's 75 % overlap of 400 ms blocks
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = -10.0;

// BS.1770's -0.691 offset, so energyOf(-0.691) is 1 and lufsOf inverts it exactly.
double energyOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }
double lufsOf (double energy) { return -0.691 + 10.0 * std::log10 (energy); }
} // namespace

LoudnessTrack::LoudnessTrack (int numChannels, double sampleRate)
    : meter (numChannels, sampleRate, EBUR128_MODE_M),
      hop (std::max (1, (int) std::lround (sampleRate / blocksPerSecond)))
{
}

LoudnessTrack::~LoudnessTrack() = default;

void LoudnessTrack::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    while (numSamples > 0)
    {
        // Never reads past the current hop boundary, so every reading ends exactly on a multiple
        // of hop.
        const int n = std::min (numSamples, hop - samplesIntoHop);
        meter.add (buffer, startSample, n);
        startSample += n;
        numSamples -= n;
        samplesIntoHop += n;
        if (samplesIntoHop == hop)
        {
            double loudness = -HUGE_VAL;
            ebur128_loudness_momentary (meter.state(), &loudness);
            // Silence gives -inf, which the absolute gate later drops.
            blockLoudness.push_back (std::isfinite (loudness) ? loudness : -HUGE_VAL);
            samplesIntoHop = 0;
        }
    }
}

std::pair<int, int> LoudnessTrack::blocksWithin (juce::int64 start, juce::int64 end) const noexcept
{
    // Block i covers samples [(i - 3) * hop, (i + 1) * hop).
    const auto first = (int) std::max<juce::int64> (3, (start + hop - 1) / hop + 3);
    const auto last = (int) std::min<juce::int64> (numBlocks(), end / hop); // one past
    // With hop 4800, [0, 48000) gives blocks 3 to 9. Block 3 covers [0, 19200) and block 9 covers
    // [28800, 48000). When no block fits, the range comes back empty.
    return { std::min (first, last), last };
}

std::optional<double> LoudnessTrack::loudnessOf (int first, int end) const
{
    first = std::max (first, 0);
    end = std::min (end, numBlocks());
    double sum = 0.0;
    int count = 0;
    for (int i = first; i < end; ++i)
        if (blockLoudness[(size_t) i] >= absoluteGateLufs)
        {
            sum += energyOf (blockLoudness[(size_t) i]);
            ++count;
        }
    if (count == 0)
        return std::nullopt;

    // For readings of -20, -20 and -40 LUFS, the mean energy gives about -21.76 LUFS, so the gate
    // sits at -31.76. The second pass then drops -40 and returns -20.
    const double relativeGate = lufsOf (sum / count) + relativeGateLu;
    sum = 0.0;
    count = 0;
    for (int i = first; i < end; ++i)
        if (blockLoudness[(size_t) i] >= absoluteGateLufs && blockLoudness[(size_t) i] > relativeGate)
        {
            sum += energyOf (blockLoudness[(size_t) i]);
            ++count;
        }
    return count > 0 ? std::optional<double> (lufsOf (sum / count)) : std::nullopt;
}
