#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <optional>
#include <vector>

#include <ebur128.h>

// Integrated loudness (BS.1770, gated) and sample peak of a stream, measured
// with libebur128 so the figures do not depend on our own meter.
class LoudnessStats
{
public:
    LoudnessStats (int numChannels, double sampleRate);
    ~LoudnessStats();

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // LUFS; empty when nothing was loud enough to pass the gate.
    std::optional<double> integratedLoudness() const;
    // dBFS; empty for digital silence.
    std::optional<double> samplePeakDb() const;

private:
    struct Free { void operator() (ebur128_state*) const noexcept; };
    std::unique_ptr<ebur128_state, Free> state;
    int channels;
    std::vector<float> interleaved;
};
