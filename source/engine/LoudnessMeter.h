#pragma once

#include "engine/SecondOrderIIRFilter.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// BS.1770 momentary loudness (K-weighting, mean square over 400 ms, -0.691 dB)
// of the engine's output. The window is built from bins (50 ms at 44.1 and
// 48 kHz), so the reading changes only when a bin completes. The measured
// block is never changed: the meter filters a copy.
class LoudnessMeter
{
public:
    // Sizes the work buffer, prepares the filters, derives the bin layout and
    // clears every measurement. Not for the audio thread.
    void prepareToPlay (double sampleRate, int numberOfChannels, int maximumBlockSize);

    // Measures one block of any length without allocating; channels beyond
    // those prepared are ignored.
    void process (const juce::AudioBuffer<float>& block) noexcept;

    int getBinRate() const noexcept { return binRate; }
    int getNumberOfBins() const noexcept { return numberOfBins; }
    int getSamplesPerBin() const noexcept { return samplesPerBin; }
    int getBinsFor400ms() const noexcept { return binsFor400ms; }
    int getCurrentBin() const noexcept { return currentBin; }
    int getSamplesInCurrentBin() const noexcept { return samplesInCurrentBin; }

    float momentaryLoudness = -300.0f; // LUFS; -300 stands for no energy

private:
    static int binRateFor (int sampleRate) noexcept;
    void measureChunk (const juce::AudioBuffer<float>& block, int start, int count) noexcept;
    void accumulate (int count, int channels) noexcept;
    void completeBin (int channels) noexcept;
    double& bin (int channel, int index) noexcept { return bins[(size_t) (channel * numberOfBins + index)]; }

    juce::AudioBuffer<float> workBuffer;
    SecondOrderIIRFilter preFilter = SecondOrderIIRFilter::makeKWeightingPreFilter();
    SecondOrderIIRFilter highPassFilter = SecondOrderIIRFilter::makeKWeightingHighPass();
    int binRate = 20;            // bins per second
    int numberOfBins = 0;        // the ring covers 3 s
    int samplesPerBin = 0;
    int binsFor400ms = 0;
    int samplesIn400ms = 0;
    std::vector<double> bins;    // per channel, numberOfBins sums of squared K-weighted samples
    int currentBin = 0;
    int samplesInCurrentBin = 0;
    std::vector<double> meanSquare400ms; // per channel
    std::vector<double> channelWeights;  // per channel
    int numberOfChannels = 0;
};
