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
    // True peak costs a 4x oversampling filter: measured only when asked.
    LoudnessStats (int numChannels, double sampleRate, bool measureTruePeak = false);
    ~LoudnessStats();

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // LUFS; empty when nothing was loud enough to pass the gate.
    std::optional<double> integratedLoudness() const;
    // dBFS; empty for digital silence.
    std::optional<double> samplePeakDb() const;
    // dBTP; empty when not measured or for digital silence.
    std::optional<double> truePeakDb() const;

private:
    struct Free { void operator() (ebur128_state*) const noexcept; };
    std::unique_ptr<ebur128_state, Free> state;
    int channels;
    bool truePeak;
    std::vector<float> interleaved;
    std::vector<float> samplePeaks; // per channel, as libebur128 would find them
};
