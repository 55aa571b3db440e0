#pragma once

#include "Options.h"
#include "processor/VocalixAudioProcessor.h"
#include <memory>
#include <mutex>

// The run's processor settings (--state, then every --set), checked once
// before any file is touched. Every processor made from them starts from
// exactly the same state, whichever file or worker it serves.
class ProcessorSetup
{
public:
    // Throws std::runtime_error with a message for the user.
    explicit ProcessorSetup (const Options& options);

    // A fresh processor with the settings; safe to call from any thread.
    std::unique_ptr<VocalixAudioProcessor> make();

    // The settings and every option that changes the output, as text: an
    // output made with the same fingerprint needs no remaking.
    juce::String fingerprint() const { return outputFingerprint; }

private:
    juce::MemoryBlock state;
    juce::String outputFingerprint;
    std::mutex spareLock;
    std::unique_ptr<VocalixAudioProcessor> spare; // the one built for checking, used first
};
