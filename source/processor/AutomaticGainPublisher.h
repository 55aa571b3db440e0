#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// Carries the automatic gain from the audio thread to the "loudness_amount"
// parameter without the audio thread touching the parameter tree: the audio
// thread only stores into an atomic, and the message thread applies the
// newest value (as a host-visible parameter change) on a timer or on demand.
class AutomaticGainPublisher : private juce::Timer
{
public:
    explicit AutomaticGainPublisher (juce::RangedAudioParameter& loudnessAmountParameter);
    ~AutomaticGainPublisher() override;

    // Audio thread: wait-free.
    void publish (float gainDb) noexcept;

    // Message thread: applies a pending value, if any. Returns true if it did.
    bool flush();

private:
    void timerCallback() override { flush(); }

    juce::RangedAudioParameter& parameter;
    std::atomic<float> pendingGainDb { 0.0f };
    std::atomic<bool> pending { false };
};
