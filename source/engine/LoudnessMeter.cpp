#include "engine/LoudnessMeter.h"

// Placeholder until the meter lands.
void LoudnessMeter::prepareToPlay (double sampleRate, int numberOfChannels, int)
{
    preparedSampleRate = sampleRate;
    preparedChannels = numberOfChannels;
    momentaryLoudness = -300.0f;
}

void LoudnessMeter::process (const juce::AudioBuffer<float>&) noexcept {}
