#pragma once

#include "Options.h"
#include "processor/VocalixAudioProcessor.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RenderRequest
{
    juce::File input;
    juce::File output;
    int blockSize = 512;
    bool floatOutput = false;
    std::optional<double> truePeakCeilingDb; // the tool's own limiter, off when empty
    bool measureLoudness = true;             // loudness and peaks of input and output, for messages and reports
    bool measureTruePeak = false;            // for the report
    std::optional<juce::File> plotFile;
    bool showProgress = false;
    const std::atomic<bool>* interrupted = nullptr;
};

struct RenderSummary
{
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 lengthInSamples = 0;         // input frames processed: those present in the file
    juce::int64 declaredLengthInSamples = 0; // input frames the file's header declares
    int latencySamples = 0;
    juce::int64 nonFiniteSamplesReplaced = 0;
    std::optional<double> inputLoudness, outputLoudness;  // LUFS, integrated
    std::optional<double> inputPeakDb, outputPeakDb;      // dBFS, sample peak
    std::optional<double> outputTruePeakDb;               // dBTP, when measured
    std::optional<double> loudnessTargetLufs;             // when the automatic level was in use
    std::optional<float> startingGainDb;                  // the automatic level's measured start
    std::vector<std::pair<double, float>> levelRestarts;  // seconds into the file, gain in dB: where its level steps
    double seconds = 0.0;                                 // wall-clock time of the whole render

    bool isTruncated() const noexcept { return lengthInSamples < declaredLengthInSamples; }
    double audioSeconds() const noexcept { return sampleRate > 0 ? (double) lengthInSamples / sampleRate : 0.0; }
};

// What the options ask of every file's render (no picture, no progress bar),
// interruptible by Ctrl-C.
RenderRequest renderRequestFor (const Options& options, const juce::File& input, const juce::File& output);

// Builds a fresh processor with the run's settings, for the measurement that
// comes before the real render when the automatic level is on.
using ProcessorFactory = std::function<std::unique_ptr<VocalixAudioProcessor>()>;

// Runs the processor over the input file as a host's offline render would:
// realistic blocks, the reported latency compensated so the output has the
// input's length and alignment, the result written to a temporary file that
// replaces the output only when complete (an interruption or error leaves
// nothing behind). Throws std::runtime_error with a message for the user, or
// Interrupted.
RenderSummary renderFile (VocalixAudioProcessor& processor, const ProcessorFactory& makeProcessor,
                          const RenderRequest& request);
