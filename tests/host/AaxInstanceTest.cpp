#include "host/AaxDescription.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One inserted instance, driven the way the AAX wrapper drives it: the stem
// format fixes the buses, AudioSuite runs it non-real-time, the host's Master
// Bypass turns processBlock into processBlockBypassed.
class AaxStyleInstance
{
public:
    AaxStyleInstance (const OfferedFormat& format, bool offline) : processor (createProcessorForAax())
    {
        EXPECT_TRUE (processor->setBusesLayout (format.layout));
        processor->setNonRealtime (offline);
    }

    int prepare (double sampleRate, int maximumBlockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        return processor->getLatencySamples();   // what the wrapper hands to the host's delay compensation
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = find (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::RangedAudioParameter* find (const char* id) const
    {
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == id)
                return ranged;
        return nullptr;
    }

    // Runs `input` through as one stream in blocks cycling through `blockSizes`.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes,
                                  const std::function<bool (int)>& hostBypassed)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        size_t next = 0;
        int lastBufferSize = processor->getBlockSize();
        for (int start = 0; start < input.getNumSamples();)
        {
            const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            // The wrapper announces every change of block size, without a new prepareToPlay.
            if (length != lastBufferSize)
            {
                lastBufferSize = length;
                processor->setRateAndBufferSizeDetails (processor->getSampleRate(), length);
            }
            if (hostBypassed (start))
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
            start += length;
        }
        return output;
    }

    std::unique_ptr<juce::AudioProcessor> processor;
};

juce::AudioBuffer<float> noise (int channels, int samples, float peak)
{
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, peak * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

// Noise kept well below 24 kHz, so it passes the chain's 48 kHz core intact at any host rate.
juce::AudioBuffer<float> lowNoise (int channels, int samples, float peak)
{
    auto buffer = noise (channels, samples, 1.0f);
    for (int c = 0; c < channels; ++c)
    {
        float state = 0.0f;
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
            x[i] = state += 0.2f * (x[i] - state);
        buffer.applyGain (c, 0, samples, peak / juce::jmax (1.0e-6f, buffer.getMagnitude (c, 0, samples)));
    }
    return buffer;
}

// Lag within latency ± 64 at which the output best matches the input.
int bestLagNear (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int channel,
                 int latency, int from, int to)
{
    int best = -1;
    double bestScore = -1.0;
    for (int lag = latency - 64; lag <= latency + 64; ++lag)
    {
        double score = 0.0;
        for (int i = from; i < to; ++i)
            score += (double) output.getSample (channel, i) * input.getSample (channel, i - lag);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

float largestDelayedDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                int channel, int delay, int from, int to)
{
    float largest = 0.0f;
    for (int i = juce::jmax (from, delay); i < to; ++i)
        largest = juce::jmax (largest, std::abs (output.getSample (channel, i) - input.getSample (channel, i - delay)));
    return largest;
}
} // namespace

// With the plug-in's own bypass on, the chain is a pure delay of the reported
// latency (at 44.1 and 48 kHz; at other rates the 48 kHz core sits between two
// rate converters, so it is a delay of band-limited audio), and the host's
// bypass must be that same delay: switching between them never shifts the
// audio. Each segment is checked after a margin: a switch lands at the next
// block start (up to 1024 samples late), its first `latency` samples still
// carry audio from before it, and the very first hop fades in.
TEST (AaxInstance, HostBypassStaysAlignedInEveryFormatKindAndRate)
{
    const auto description = describeForAax();
    ASSERT_EQ (description.formats.size(), 2u);

    for (const double rate : { 44100.0, 96000.0 })
    {
        int realTimeLatency = -1;
        for (const auto& format : description.formats)
            for (const bool offline : { false, true })
            {
                SCOPED_TRACE (format.input + (offline ? " offline " : " real-time ") + juce::String (rate));
                AaxStyleInstance instance (format, offline);
                const int latency = instance.prepare (rate, 1024);
                if (rate == 44100.0)
                    ASSERT_EQ (latency, 3120);
                if (realTimeLatency < 0)
                    realTimeLatency = latency;
                EXPECT_EQ (latency, realTimeLatency) << "every format and kind must report the same latency";
                instance.setPlain ("bypass", 1.0f);

                const bool coreRate = rate == 44100.0 || rate == 48000.0;
                const int segment = 3 * latency;
                const int margin = latency + 2 * (coreRate ? 1024 : 2048);
                const auto input = lowNoise (format.layout.getMainInputChannelSet().size(), 4 * segment, 0.25f);
                const auto output = instance.run (input, { 1024, 1000, 333, 64, 1, 512 },
                                                  [segment] (int start) { return (start / segment) % 2 == 1; });

                for (int channel = 0; channel < input.getNumChannels(); ++channel)
                    for (int start = 0; start < input.getNumSamples(); start += segment)
                    {
                        const bool hostBypassed = (start / segment) % 2 == 1;
                        const int end = juce::jmin (start + segment, input.getNumSamples());
                        SCOPED_TRACE (juce::String ("channel ") + juce::String (channel)
                                      + (hostBypassed ? ", host-bypassed" : ", processed") + " segment from "
                                      + juce::String (start));
                        if (hostBypassed || coreRate)
                            EXPECT_LT (largestDelayedDifference (output, input, channel, latency, start + margin, end), 1.0e-4f);
                        else
                            EXPECT_EQ (bestLagNear (output, input, channel, latency, start + margin, end), latency);
                    }
            }
    }
}

TEST (AaxInstance, ProcessedOutputIsFiniteAndBelowFullScaleInEveryFormatAndKind)
{
    const auto description = describeForAax();
    for (const auto& format : description.formats)
        for (const bool offline : { false, true })
        {
            SCOPED_TRACE (format.input + (offline ? " offline" : " real-time"));
            AaxStyleInstance instance (format, offline);
            instance.prepare (48000.0, 1024);
            const auto input = noise (format.layout.getMainInputChannelSet().size(), 48000, 0.9f);
            const auto output = instance.run (input, { 1024, 32, 777 }, [] (int) { return false; });
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
            {
                const auto range = output.findMinMax (channel, 0, output.getNumSamples());
                EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
                EXPECT_LE (juce::jmax (-range.getStart(), range.getEnd()), 1.0f);
            }
        }
}

// The wrapper stores getStateInformation as the data chunk of the host's
// project and hands it to setStateInformation of a new instance on reload,
// which may run in another format or processing kind.
TEST (AaxInstance, ChunkRestoresEveryParameterInAnotherInstance)
{
    const auto description = describeForAax();
    AaxStyleInstance saved (description.formats[1], false);
    const std::pair<const char*, float> changes[] = {
        { "denoising_amount", 62.3f }, { "eq_amount", 80.0f },  { "compressor_amount", 0.0f },
        { "loudness_amount", -7.5f },  { "eq_toggle", 0.0f },    { "autolevel_toggle", 1.0f },
        { "lufs_target", 3.0f },       { "expert_toggle", 1.0f }, { "noise_expert", 2.0f },
        { "comp_expert", 0.0f },       { "link_channels", 0.0f },
    };
    for (const auto& [id, value] : changes)
        saved.setPlain (id, value);

    juce::MemoryBlock chunk;
    saved.processor->getStateInformation (chunk);

    AaxStyleInstance restored (description.formats[0], true);
    restored.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    const auto& savedParameters = saved.processor->getParameters();
    const auto& restoredParameters = restored.processor->getParameters();
    ASSERT_EQ (savedParameters.size(), restoredParameters.size());
    for (int i = 0; i < savedParameters.size(); ++i)
        EXPECT_EQ (restoredParameters[i]->getValue(), savedParameters[i]->getValue())
            << restoredParameters[i]->getName (64);

    juce::MemoryBlock resaved;
    restored.processor->getStateInformation (resaved);
    EXPECT_EQ (resaved, chunk) << "saving a restored project must not change its chunk";

    // Reopening a project saved with the defaults returns every parameter to them.
    AaxStyleInstance fresh (description.formats[0], false);
    juce::MemoryBlock defaults;
    fresh.processor->getStateInformation (defaults);
    restored.processor->setStateInformation (defaults.getData(), (int) defaults.getSize());
    for (auto* parameter : restored.processor->getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
}
