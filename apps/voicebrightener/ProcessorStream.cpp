/*
 * Prepares a processor for a file's channel layout and rate, then streams the file through it
 * block by block the way an offline host render would. Each input block is read, cleared of
 * non-finite samples and shown to the input callback. After processing, the leading latency
 * samples are dropped, so the output callback sees samples aligned with the input. The stream is
 * padded with the latency's worth of silence so the delivered count equals the input length, which
 * is checked at the end.
 */
#include "ProcessorStream.h"

#include <cmath>

namespace
{
[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

// Non-finite samples would poison every stage's state; they become silence.
juce::int64 replaceNonFinite (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Counts per sample per channel, so a NaN in both channels of one frame counts twice. Only the
    // first numSamples of each channel are scanned.
    juce::int64 replaced = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}
} // namespace

void prepareProcessorFor (VocalixAudioProcessor& processor, int channels, double sampleRate, int blockSize)
{
    // Any channel count other than 2 asks for mono. A layout the processor refuses becomes an
    // error rather than a mismatched render.
    const auto channelSet = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused a " + channelSet.getDescription() + " layout");

    // Non-realtime mode and fixed parameters are set before prepareToPlay so that preparation
    // already sees them.
    processor.setNonRealtime (true);
    processor.setParametersFixed (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::int64 streamThroughProcessor (juce::AudioProcessor& processor, juce::AudioFormatReader& reader,
                                    juce::int64 length, int blockSize, const StreamCallbacks& callbacks)
{
    const int channels = (int) reader.numChannels;
    // Read after the caller has prepared the processor. For example, length 1000 with latency 256
    // and block size 512 gives total 1256, processed as blocks of 512, 512 and 232 samples
    // starting at 0, 512 and 1024.
    const juce::int64 latency = processor.getLatencySamples();
    const juce::int64 total = length + latency;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 replaced = 0, delivered = 0;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        if (callbacks.interrupted != nullptr && callbacks.interrupted->load (std::memory_order_relaxed))
            throw Interrupted();

        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        // Shrinking the buffer for the last block keeps its storage, and clearing it makes every
        // sample past the file's end silence.
        block.setSize (channels, n, false, false, true);
        block.clear();
        if (position < length)
        {
            const int fromFile = (int) std::min<juce::int64> (n, length - position);
            // Only the frames still inside `length` are read. For the padded part the block stays
            // silent.
            if (! reader.read (&block, 0, fromFile, position, true, true))
                fail ("read error");
            replaced += replaceNonFinite (block, fromFile);
            if (callbacks.onInput)
                callbacks.onInput (block, 0, fromFile);
        }

        if (callbacks.beforeBlock)
            callbacks.beforeBlock (position, n);
        processor.processBlock (block, midi);

        // Samples before `latency` in the processor's stream answer no input sample and are
        // dropped. In the example of 1000, 256 and 512: the first block delivers offset 256 with
        // count 256, the second delivers 512, and the third delivers 232, for 1000 in all.
        const juce::int64 firstKept = std::max<juce::int64> (position, latency);
        const juce::int64 lastKept = std::min<juce::int64> (position + n, total);
        if (lastKept > firstKept)
        {
            const int offset = (int) (firstKept - position);
            const int count = (int) (lastKept - firstKept);
            if (callbacks.onOutput)
                callbacks.onOutput (block, offset, count);
            delivered += count;
        }
        // Progress counts the padded total, so it reaches total only after the silent tail.
        if (callbacks.onProgress)
            callbacks.onProgress (position + n, total);
    }

    // The dropped head and the padded tail must cancel out exactly. Any other delivered count
    // aborts the render.
    if (delivered != length)
        fail ("internal error: delivered " + juce::String (delivered) + " of " + juce::String (length) + " samples");
    return replaced;
}
