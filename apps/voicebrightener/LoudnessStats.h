#pragma once

#include "Ebur128Meter.h"

#include <optional>
#include <vector>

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
    Ebur128Meter meter;
    bool truePeak;
    std::vector<float> samplePeaks; // per channel, as libebur128 would find them
};
