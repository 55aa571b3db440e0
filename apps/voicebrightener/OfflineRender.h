#pragma once

#include "Options.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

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
};

// Runs the processor over the input file as a host's offline render would:
// realistic blocks, the reported latency compensated so the output has the
// input's length and alignment, the result written to a temporary file that
// replaces the output only when complete. Throws std::runtime_error with a
// message for the user.
RenderSummary renderFile (juce::AudioProcessor& processor, const Options& options);
