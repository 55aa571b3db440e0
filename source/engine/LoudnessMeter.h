#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// BS.1770 momentary loudness (400 ms) of the engine's output.
class LoudnessMeter
{
public:
    void prepareToPlay (double sampleRate, int numberOfChannels, int maximumBlockSize);
    void process (const juce::AudioBuffer<float>& block) noexcept;

    float momentaryLoudness = -300.0f; // LUFS; -300 stands for no energy
    double preparedSampleRate = 0.0;
    int preparedChannels = 0;
};
