#include "LoudnessStats.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

void LoudnessStats::Free::operator() (ebur128_state* s) const noexcept
{
    ebur128_destroy (&s);
}

LoudnessStats::LoudnessStats (int numChannels, double sampleRate, bool measureTruePeak)
    : state (ebur128_init ((unsigned) numChannels, (unsigned long) sampleRate,
                           EBUR128_MODE_I | (measureTruePeak ? EBUR128_MODE_TRUE_PEAK : 0))),
      channels (numChannels),
      truePeak (measureTruePeak),
      samplePeaks ((size_t) numChannels, 0.0f)
{
    if (state == nullptr)
        throw std::runtime_error ("cannot measure loudness at this sample rate");
    // A mono file is one speaker in front of the listener, counted once.
    if (numChannels == 1)
        ebur128_set_channel (state.get(), 0, EBUR128_CENTER);
}

LoudnessStats::~LoudnessStats() = default;

void LoudnessStats::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;
    interleaved.resize ((size_t) (numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer (c, startSample);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) (i * channels + c)] = source[i];
        // The largest magnitude, as libebur128's sample peak takes it, but
        // without its own pass over the interleaved frames.
        const auto range = juce::FloatVectorOperations::findMinAndMax (source, numSamples);
        samplePeaks[(size_t) c] = std::max ({ samplePeaks[(size_t) c], range.getEnd(), -range.getStart() });
    }
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples);
}

std::optional<double> LoudnessStats::integratedLoudness() const
{
    double loudness = 0.0;
    if (ebur128_loudness_global (state.get(), &loudness) != EBUR128_SUCCESS || ! std::isfinite (loudness))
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
    if (! (peak > 0.0f))
        return std::nullopt;
    return 20.0 * std::log10 ((double) peak);
}

std::optional<double> LoudnessStats::truePeakDb() const
{
    if (! truePeak)
        return std::nullopt;
    return loudestChannelDb (state.get(), channels, ebur128_true_peak);
}
