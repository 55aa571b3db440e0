#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <vector>

#include "Ebur128Meter.h"

// A picture of what the processing did, readable at a glance: the input's
// and the output's spectrograms one above the other on the same scale, and
// the output's short-term loudness against the target. Built while the file
// streams through, so memory does not grow with the file's length.
class LoudnessPlot
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 860;

    LoudnessPlot (int numChannels, double sampleRate, juce::int64 lengthInSamples, std::optional<double> targetLufs);
    ~LoudnessPlot();

    void addInput (const juce::AudioBuffer<float>& block, int offset, int count);
    void addOutput (const juce::AudioBuffer<float>& block, int offset, int count);

    // Draws the picture and writes it as PNG (atomically). Throws
    // std::runtime_error if the file cannot be written.
    void write (const juce::File& file) const;

private:
    class Spectrogram;

    double rate;
    juce::int64 length;
    std::optional<double> target;
    std::unique_ptr<Spectrogram> input, output;
    Ebur128Meter meter;
    double windowSeconds;
    int samplesPerReading;
    int samplesToNextReading;
    std::vector<float> shortTermLufs; // one reading per samplesPerReading
};
