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

    const auto gainRange = measuringProcessor.getParameterTree().getParameterRange (ParameterIds::loudnessAmount).getRange();
    setParameter (measuringProcessor, ParameterIds::autolevelToggle, 0.0f);

    // The output loudness at the fixed gain the parameter holds.
    auto outputLoudness = [&]() -> std::optional<double>
    {
        prepareProcessorFor (measuringProcessor, (int) reader.numChannels, reader.sampleRate, blockSize);
        LoudnessStats output ((int) reader.numChannels, reader.sampleRate);
        StreamCallbacks callbacks;
        callbacks.onOutput = [&] (juce::AudioBuffer<float>& block, int offset, int count) { output.add (block, offset, count); };
        callbacks.interrupted = interrupted;
        streamThroughProcessor (measuringProcessor, reader, length, blockSize, callbacks);
        measuringProcessor.releaseResources();
        return output.integratedLoudness();
    };

    // Loudness rises dB for dB with the gain until the limiter and the final
    // clipper take their share; a secant step finds the gain where it meets
    // the target. First guess: the processing leaves the loudness alone.
    float gainDb = gainRange.clipValue ((float) (target - *inputLoudness));
    std::optional<float> previousGainDb;
    double previousLoudness = 0.0;
    for (int pass = 0; pass < maximumPasses; ++pass)
    {
        setParameter (measuringProcessor, ParameterIds::loudnessAmount, gainDb);
        gainDb = rawParameter (measuringProcessor, ParameterIds::loudnessAmount); // in the parameter's 0.1 dB steps
        const auto loudness = outputLoudness();
        if (! loudness)
            return std::nullopt;
        const double error = target - *loudness;
        if (std::abs (error) <= closeEnoughLu)
            break;
        double slope = 1.0;
        if (previousGainDb && std::abs (gainDb - *previousGainDb) > 0.05f)
            slope = juce::jlimit (0.2, 1.0, (*loudness - previousLoudness) / (double) (gainDb - *previousGainDb));
        previousGainDb = gainDb;
        previousLoudness = *loudness;
        const float nextGainDb = gainRange.clipValue ((float) (gainDb + error / slope));
        if (nextGainDb == gainDb)
            break; // at the end of the range
        gainDb = nextGainDb;
    }
    return gainDb;
}
} // namespace LevelPriming
