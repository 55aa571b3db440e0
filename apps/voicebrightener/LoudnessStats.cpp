/*
 * Measures a stream with a libebur128 meter in integrated mode, adding true-peak mode only when
 * asked. Sample peaks per channel are tracked here with one vector pass per channel. add feeds
 * both, and any getter can be read at any time; a stream that was never fed reports empty for all
 * three.
 */
#include "LoudnessStats.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

LoudnessStats::LoudnessStats (int numChannels, double sampleRate, bool measureTruePeak)
    : meter (numChannels, sampleRate, EBUR128_MODE_I | (measureTruePeak ? EBUR128_MODE_TRUE_PEAK : 0)),
      truePeak (measureTruePeak),
      samplePeaks ((size_t) numChannels, 0.0f)
{
}

LoudnessStats::~LoudnessStats() = default;

void LoudnessStats::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Empty or negative ranges reach neither the peak scan nor the meter.
    if (numSamples <= 0)
        return;
    // The largest magnitude per channel, as libebur128's sample peak takes it,
    // but without its own pass over the interleaved frames.
    for (int c = 0; c < meter.numChannels(); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, startSample), numSamples);
        // The magnitude is the larger of the maximum and the negated minimum; a range of -0.8..0.5
        // gives 0.8.
        samplePeaks[(size_t) c] = std::max ({ samplePeaks[(size_t) c], range.getEnd(), -range.getStart() });
    }
    meter.add (buffer, startSample, numSamples);
}

std::optional<double> LoudnessStats::integratedLoudness() const
{
    double loudness = 0.0;
    // A stream with nothing past the gate gives a non-finite result, which maps to empty.
    if (ebur128_loudness_global (meter.state(), &loudness) != EBUR128_SUCCESS || ! std::isfinite (loudness))
        return std::nullopt;
    return loudness;
}

namespace
{
template <typename PeakOfChannel>
std::optional<double> loudestChannelDb (ebur128_state* state, int channels, PeakOfChannel peakOfChannel)
{
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        if (peakOfChannel (state, (unsigned) c, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    if (peak <= 0.0)
        return std::nullopt;
    return 20.0 * std::log10 (peak);
}
} // namespace

std::optional<double> LoudnessStats::samplePeakDb() const
{
    const float peak = *std::max_element (samplePeaks.begin(), samplePeaks.end());
    // Written as a negation so that NaN also yields empty.
    if (! (peak > 0.0f))
        return std::nullopt;
    return 20.0 * std::log10 ((double) peak);
}

std::optional<double> LoudnessStats::truePeakDb() const
{
    if (! truePeak)
        return std::nullopt;
    return loudestChannelDb (meter.state(), meter.numChannels(), ebur128_true_peak);
}
