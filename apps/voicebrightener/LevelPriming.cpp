#include "LevelPriming.h"
#include "LevelSteps.h"
#include "LoudnessStats.h"
#include "LoudnessTrack.h"

#include "processor/LoudnessTarget.h"
#include "processor/ParameterIds.h"

namespace
{
float rawParameter (VocalixAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

// Sets a parameter and returns the value it took (in its 0.1 dB steps).
float setParameter (VocalixAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return rawParameter (processor, id);
}

std::optional<double> inputLoudness (juce::AudioFormatReader& reader, juce::int64 length)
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

// Runs the processor over the file's first `length` samples at the fixed
// gain the parameter holds and hands its output, aligned with the input, on.
void measurePass (VocalixAudioProcessor& processor, juce::AudioFormatReader& reader, juce::int64 length, int blockSize,
                  const std::atomic<bool>* interrupted,
                  std::function<void (juce::AudioBuffer<float>&, int, int)> onOutput)
{
    prepareProcessorFor (processor, (int) reader.numChannels, reader.sampleRate, blockSize);
    StreamCallbacks callbacks;
    callbacks.onOutput = std::move (onOutput);
    callbacks.interrupted = interrupted;
    streamThroughProcessor (processor, reader, length, blockSize, callbacks);
    processor.releaseResources();
}

// The fixed gain at which the first `length` samples come out on the
// target, with the limiter and the final clipper at work, starting from a
// guess. Loudness rises dB for dB with the gain until those take their
// share; a secant step finds the gain where it meets the target.
std::optional<float> fitOpeningGain (VocalixAudioProcessor& processor, juce::AudioFormatReader& reader, juce::int64 length,
                                     int blockSize, const std::atomic<bool>* interrupted, double target, float guessDb)
{
    const auto gainRange = processor.getParameterTree().getParameterRange (ParameterIds::loudnessAmount).getRange();
    float gainDb = gainRange.clipValue (guessDb);
    std::optional<float> previousGainDb;
    double previousLoudness = 0.0;
    for (int pass = 0; pass < LevelPriming::maximumPasses; ++pass)
    {
        gainDb = setParameter (processor, ParameterIds::loudnessAmount, gainDb);
        LoudnessStats output ((int) reader.numChannels, reader.sampleRate);
        measurePass (processor, reader, length, blockSize, interrupted,
                     [&] (juce::AudioBuffer<float>& block, int offset, int count) { output.add (block, offset, count); });
        const auto loudness = output.integratedLoudness();
        if (! loudness)
            return std::nullopt;
        const double error = target - *loudness;
        if (std::abs (error) <= LevelPriming::closeEnoughLu)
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

Plan planFor (VocalixAudioProcessor& measuringProcessor, juce::AudioFormatReader& reader, juce::int64 fileLength,
              int blockSize, const std::atomic<bool>* interrupted)
{
    const double target = fileTargetLufs (measuringProcessor);
    const auto wholeInput = inputLoudness (reader, fileLength);
    if (! wholeInput)
        return {};

    setParameter (measuringProcessor, ParameterIds::autolevelToggle, 0.0f);

    // The level map: below the limiter the output is the gain times what the
    // stages before it make of the input, so its loudness less the gain is
    // the level any gain starts from.
    const float mapGainDb = setParameter (measuringProcessor, ParameterIds::loudnessAmount,
                                          (float) (target - mapHeadroomLu - *wholeInput));
    LoudnessTrack track ((int) reader.numChannels, reader.sampleRate);
    measurePass (measuringProcessor, reader, fileLength, blockSize, interrupted,
                 [&] (juce::AudioBuffer<float>& block, int offset, int count) { track.add (block, offset, count); });
    auto levelBetween = [&] (juce::int64 start, juce::int64 end) -> std::optional<double>
    {
        const auto [first, last] = track.blocksWithin (start, end);
        const auto loudness = track.loudnessOf (first, last);
        return loudness ? std::optional<double> (*loudness - mapGainDb) : std::nullopt;
    };

    const auto steps = LevelSteps::find (track, reader.sampleRate, LevelSteps::windowSeconds, LevelSteps::thresholdLu);
    auto openingEnd = std::min<juce::int64> (fileLength, (juce::int64) (measuredSeconds * reader.sampleRate));
    if (! steps.empty())
        openingEnd = std::min (openingEnd, steps.front());
    // Too short for 400 ms blocks or all below the gates: the whole opening
    // then counts, as libebur128 measures it.
    const auto openingLevel = levelBetween (0, openingEnd);

    Plan plan;
    plan.startGainDb = fitOpeningGain (measuringProcessor, reader, openingEnd, blockSize, interrupted, target,
                                       (float) (target - openingLevel.value_or (*wholeInput)));
    if (! plan.startGainDb || ! openingLevel)
        return plan;

    for (size_t k = 0; k < steps.size(); ++k)
    {
        const auto end = k + 1 < steps.size() ? steps[k + 1] : fileLength;
        if (const auto level = levelBetween (steps[k], end))
            plan.restarts.push_back ({ steps[k], (float) (*plan.startGainDb + *openingLevel - *level) });
    }
    return plan;
}
} // namespace LevelPriming
