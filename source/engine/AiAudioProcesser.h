#pragma once

#include "engine/CompressorStage.h"
#include "engine/LoudnessMeter.h"
#include "engine/OutputLimiter.h"
#include "engine/StreamResampler.h"
#include "spectral/SpectralEnhancer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

struct ProcessingSettings;

// One mono stream's whole chain: rate conversion where needed, "Dynamic
// Reduction", the spectral stage, "Loudness Boost", the output limiter, the
// final clipper and the loudness meter that feeds the automatic level.
class AiAudioProcesser
{
public:
    AiAudioProcesser();

    // Called by the processor's prepare step, with audio stopped.
    void prepare (double sampleRate, int maximumBlockSize, const ProcessingSettings& processorSettings);

    // Clears streaming state; curves, compressor states and gains are kept.
    void reset() noexcept;

    // Processes channel 0 of the buffer in place.
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

    bool runsAtHostRate() const noexcept { return hostSampleRate == 44100.0f || hostSampleRate == 48000.0f; }

    // The loudness stage's controller and gain (automatic level).
    void updateAutomaticLevel() noexcept;
    void applyLoudnessGain (float* samples, int count) noexcept;
    // Back to a fresh start of the automatic level's controller (gain kept).
    void restartLevelController() noexcept;

    SpectralEnhancer spectral;
    float hostSampleRate = 48000.0f;
    const float internalSampleRate = 48000.0f;
    float blockSize = 2048.0f;
    std::atomic<float> speechActivity { 0.0f };
    std::atomic<float> measuredLoudness { -16.0f };
    std::atomic<float> autoLevelGainDb { 0.0f };
    float levelTrend = 0.0f;
    int trendCounter = 0;
    const ProcessingSettings* settings = nullptr;
    int samplesSinceLevelUpdate = 0;
    float appliedLoudnessGain = 1.0f;
    StreamResampler converter;
    CompressorStage compressor1;
    OutputLimiter outputStage;
    CompressorStage compressor2 = CompressorStage::makeFinalClipper();
    LoudnessMeter meter;
    bool linked = false;
    // Set by the processor when nothing needs this engine's audio, only its
    // curves (the leading engine of linked stereo with the automatic level
    // off, offline): the chain then stops after the spectral analysis.
    bool analysisOnly = false;

private:
    void runStages (float* samples, int count) noexcept;
    void processConvertedChunk (float* hostSamples, int hostCount) noexcept;

    std::array<float, maxChunkSamples> internalWork {};
};
