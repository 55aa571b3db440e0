#pragma once

#include "processor/VocalixAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <stdexcept>

// Thrown when the user interrupts a run (Ctrl-C); nothing partial is kept.
struct Interrupted : std::runtime_error
{
    Interrupted() : std::runtime_error ("interrupted") {}
};

// Sets the processor up for a file's channel count and rate, as a host's
// offline render would, and prepares it. The caller keeps its parameters as
// they are until the stream ends, so work that only a change of settings
// could need is left out.
void prepareProcessorFor (VocalixAudioProcessor& processor, int channels, double sampleRate, int blockSize);

struct StreamCallbacks
{
    // Input as read, non-finite samples already replaced by silence.
    std::function<void (const juce::AudioBuffer<float>&, int offset, int count)> onInput;
    // Output lined up with the input: sample i of the output is the
    // processor's answer to input sample i. May be modified in place.
    std::function<void (juce::AudioBuffer<float>&, int offset, int count)> onOutput;
    std::function<void (juce::int64 done, juce::int64 total)> onProgress;
    // Called before the processor gets the block that starts at this position
    // of its own stream (input samples plus the latency's worth of silence).
    std::function<void (juce::int64 position, int count)> beforeBlock;
    const std::atomic<bool>* interrupted = nullptr;
};

// Feeds the first `length` samples of the reader through the prepared
// processor in blocks, followed by the latency's worth of silence, and drops
// the first latency samples of output: the result lines up with the input.
// Returns the number of non-finite input samples that were replaced.
juce::int64 streamThroughProcessor (juce::AudioProcessor& processor, juce::AudioFormatReader& reader,
                                    juce::int64 length, int blockSize, const StreamCallbacks& callbacks);
