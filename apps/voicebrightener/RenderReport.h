#pragma once

#include "OfflineRender.h"
#include "Options.h"

// The JSON that --report writes: for one file the object below, for a batch
// one such object per file (see Batch.h).
namespace RenderReport
{
juce::var entryFor (const juce::File& input, const juce::File& output, const RenderSummary& summary);

// "-16.0 LUFS, peak -2.1 dBFS" and the like, for messages.
juce::String describeLoudness (const std::optional<double>& lufs);
juce::String describeOutcome (const RenderSummary& summary);

// Writes text to the file atomically, or to standard output for "-".
void write (const juce::var& report, const Options& options);
void writeAtomically (const juce::File& target, const void* data, size_t size);
} // namespace RenderReport
