#pragma once

#include "engine/AiAudioProcesser.h"
#include "processor/AutomaticGainPublisher.h"
#include "processor/BypassDelay.h"
#include "processor/LoudnessTarget.h"
#include "processor/ProcessingSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The object the host creates per plug-in instance: parameters, saved state,
// latency, and the dispatch of every block to one, two or three engines.
class VocalixAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int baseLatency = 3120;       // samples at 44.1 and 48 kHz
    static constexpr float referenceRate = 48000.0f;

    VocalixAudioProcessor();
    ~VocalixAudioProcessor() override;

    // Latency in samples that prepareToPlay reports for a host rate.
    static int latencyForSampleRate (double sampleRate) noexcept;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "VoiceBrightener"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const ProcessingSettings& getSettings() const noexcept { return settings; }
    ProcessingMode getProcessingMode() const noexcept { return processingMode.load(); }

    // Applies the newest automatic gain to "loudness_amount" now; the message
    // thread also does this on a timer. For offline callers without a message loop.
    void publishAutomaticGain() { automaticGainPublisher.flush(); }

    // Starts the automatic level at this gain (dB, clamped to its range) with
    // no ramp, instead of at the last gain. For offline callers that measured
    // the material first; call after prepareToPlay, with audio stopped.
    void setAutomaticLevelStart (float gainDb) noexcept;

    // Starts the automatic level afresh at this gain (dB, clamped to its
    // range): what the controller built up from earlier material is dropped,
    // and the next block ramps from the gain applied last. For offline callers
    // that measured where the material's level steps; call between blocks.
    void restartAutomaticLevel (float gainDb) noexcept;

    // For offline callers that leave every parameter as it is from prepare
    // to the end of the run: work whose result could only matter after a
    // change of settings is skipped (in linked stereo with the automatic level
    // off, the mid engine's own audio, which only the automatic level hears).
    // The output is the same to the last bit.
    void setParametersFixed (bool fixed) noexcept { parametersFixed = fixed; }

private:
    struct RawParameters
    {
        explicit RawParameters (juce::AudioProcessorValueTreeState&);
        std::atomic<float>* denoisingAmount; std::atomic<float>* eqAmount;
        std::atomic<float>* compressorAmount; std::atomic<float>* loudnessAmount;
        std::atomic<float>* denoisingToggle; std::atomic<float>* eqToggle;
        std::atomic<float>* compressorToggle; std::atomic<float>* loudnessToggle;
        std::atomic<float>* autolevelToggle; std::atomic<float>* lufsTarget;
        std::atomic<float>* noiseExpert; std::atomic<float>* eqExpert;
        std::atomic<float>* compExpert; std::atomic<float>* loudnessExpert;
        std::atomic<float>* bypass; std::atomic<float>* linkChannels;
    };

    ProcessingMode chooseMode (const juce::AudioBuffer<float>& buffer) const;
    void exchangeLoudnessGain (ProcessingMode mode) noexcept;
    void refreshSettings (ProcessingMode mode) noexcept;
    void dispatchSlice (juce::AudioBuffer<float>& buffer, int start, int count, ProcessingMode mode) noexcept;
    void runEngine (AiAudioProcesser& engine, float* channel, int count) noexcept;

public:
    juce::AudioProcessorValueTreeState parameters;
    AiAudioProcesser rightEngine;
    AiAudioProcesser leftEngine;
    AiAudioProcesser monoEngine;
    std::atomic<ProcessingMode> processingMode { ProcessingMode::singleEngine };

private:
    std::array<BypassDelay, 2> bypassDelay;
    ProcessingSettings settings;
    RawParameters raw;
    AutomaticGainPublisher automaticGainPublisher;
    std::vector<float> workStorage;
    bool parametersFixed = false;
};
