#include "LevelPriming.h"
#include "LoudnessStats.h"

#include "processor/LoudnessTarget.h"
#include "processor/ParameterIds.h"

namespace
{
float rawParameter (VocalixAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

void setParameter (VocalixAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::optional<double> loudnessOfOpening (juce::AudioFormatReader& reader, juce::int64 length)
{
    const int channels = (int) reader.numChannels;
    LoudnessStats stats (channels, reader.sampleRate);
    juce::AudioBuffer<float> block (channels, 65536);
    for (juce::int64 position = 0; position < length; position += block.getNumSamples())
    {
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), length - position);
        if (! reader.read (&block, 0, n, position, true, true))
            throw std::runtime_error ("read error");
        for (int c = 0; c < channels; ++c)
            for (auto* sample = block.getWritePointer (c), *end = sample + n; sample != end; ++sample)
                if (! std::isfinite (*sample))
                    *sample = 0.0f;
        stats.add (block, 0, n);
    }
    return stats.integratedLoudness();
}
} // namespace

namespace LevelPriming
{
bool automaticLevelInUse (VocalixAudioProcessor& processor)
{
    return rawParameter (processor, ParameterIds::autolevelToggle) != 0.0f
        && rawParameter (processor, ParameterIds::loudnessToggle) != 0.0f
        && rawParameter (processor, ParameterIds::bypass) == 0.0f;
}

double fileTargetLufs (VocalixAudioProcessor& processor)
{
    // The stereo table sits 3 LU lower because the controller measures one
    // channel of the pair; the file as a whole aims at the mono figure.
    return loudnessTargetFor (rawParameter (processor, ParameterIds::lufsTarget), ProcessingMode::singleEngine, -16.0f);
}

std::optional<float> findStartingGain (VocalixAudioProcessor& measuringProcessor, juce::AudioFormatReader& reader,
                                       juce::int64 fileLength, int blockSize, const std::atomic<bool>* interrupted)
{
    const auto length = std::min<juce::int64> (fileLength, (juce::int64) (measuredSeconds * reader.sampleRate));
    const double target = fileTargetLufs (measuringProcessor);
    const auto inputLoudness = loudnessOfOpening (reader, length);
    if (! inputLoudness)
        return std::nullopt;

    // First guess: the processing leaves the loudness alone. Measuring at a
    // gain near the final one lets the limiter act as it will in the real run.
    const auto gainRange = measuringProcessor.getParameterTree().getParameterRange (ParameterIds::loudnessAmount);
    setParameter (measuringProcessor, ParameterIds::autolevelToggle, 0.0f);
    setParameter (measuringProcessor, ParameterIds::loudnessAmount,
                  gainRange.getRange().clipValue ((float) (target - *inputLoudness)));
    const float measuredAtDb = rawParameter (measuringProcessor, ParameterIds::loudnessAmount);

    prepareProcessorFor (measuringProcessor, (int) reader.numChannels, reader.sampleRate, blockSize);
    LoudnessStats output ((int) reader.numChannels, reader.sampleRate);
    StreamCallbacks callbacks;
    callbacks.onOutput = [&] (juce::AudioBuffer<float>& block, int offset, int count) { output.add (block, offset, count); };
    callbacks.interrupted = interrupted;
    streamThroughProcessor (measuringProcessor, reader, length, blockSize, callbacks);
    measuringProcessor.releaseResources();

    const auto outputLoudness = output.integratedLoudness();
    if (! outputLoudness)
        return std::nullopt;
    return gainRange.getRange().clipValue ((float) (measuredAtDb + target - *outputLoudness));
}
} // namespace LevelPriming
