// Where the command-line tool's time goes on a 60 s linked-stereo 48 kHz
// file with default settings, as ratios to real time ("x_realtime": seconds
// of audio per second of CPU): each stage the tool adds around the processor
// on its own, the processor alone (as a host runs it, and with the
// parameters fixed as the tool runs it), and the whole render. One iteration each:
// a minute of audio is enough to average over.
#include "LoudnessStats.h"
#include "OfflineRender.h"
#include "TruePeakLimiter.h"
#include "spectral/EmbeddedModels.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 60;
constexpr int blockSize = 512;

// Speech-like stereo material, the same in both channels as most speech is.
const juce::AudioBuffer<float>& material()
{
    static const auto buffer = []
    {
        juce::AudioBuffer<float> b (2, seconds * (int) rate);
        std::mt19937 random (5);
        std::normal_distribution<float> noise (0.0f, 0.01f);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float t = (float) i / (float) rate;
            const float syllable = std::pow (std::max (0.0f, std::sin (6.2831853f * 4.0f * t)), 2.0f);
            float voiced = 0.0f;
            for (int h = 1; h <= 12; ++h)
                voiced += std::sin (6.2831853f * (140.0f + 20.0f * std::sin (4.4f * t)) * (float) h * t) / (float) h;
            const float sample = (std::fmod (t, 2.3f) > 1.9f ? 0.0f : 0.2f * syllable * voiced) + noise (random);
            b.setSample (0, i, sample);
            b.setSample (1, i, sample);
        }
        return b;
    }();
    return buffer;
}

const juce::File& inputFile()
{
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vb-tool-bench-in.wav");
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (f), rate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (material(), 0, material().getNumSamples());
        return f;
    }();
    return file;
}

void reportRatio (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

template <typename PerBlock>
void overBlocks (benchmark::State& state, PerBlock&& perBlock)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (auto _ : state)
        for (int position = 0; position < material().getNumSamples(); position += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, material(), c, position, blockSize);
            perBlock (block);
        }
    reportRatio (state);
}

void readWav (benchmark::State& state)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputFile().createInputStream().release(), true));
    juce::AudioBuffer<float> block (2, blockSize);
    for (auto _ : state)
        for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSize)
            reader->read (&block, 0, blockSize, position, true, true);
    reportRatio (state);
}

void writeWav (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vb-tool-bench-out.wav");
    for (auto _ : state)
    {
        juce::WavAudioFormat wav;
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        for (int position = 0; position < material().getNumSamples(); position += blockSize)
            writer->writeFromAudioSampleBuffer (material(), position, blockSize);
    }
    file.deleteFile();
    reportRatio (state);
}

void loudnessStats (benchmark::State& state, bool truePeak)
{
    std::optional<LoudnessStats> stats;
    for (auto _ : state)
    {
        stats.emplace (2, rate, truePeak);
        for (int position = 0; position < material().getNumSamples(); position += blockSize)
            stats->add (material(), position, blockSize);
    }
    reportRatio (state);
}

void truePeakLimiter (benchmark::State& state)
{
    TruePeakLimiter limiter (2, rate, -1.0);
    overBlocks (state, [&] (juce::AudioBuffer<float>& block) { limiter.process (block, 0, blockSize); });
}

// As a host runs it, and as the tool does with its parameters fixed for the run.
void processorAlone (benchmark::State& state, bool parametersFixed)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VocalixAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setParametersFixed (parametersFixed);
    processor.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    overBlocks (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

void processorConstruction (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    for (auto _ : state)
        VocalixAudioProcessor processor;
}

// Everything the tool does for one file, as the tool does it, including
// building the processor (its models load each time).
void wholeRender (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto output = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vb-tool-bench-render.wav");
    RenderRequest request;
    request.input = inputFile();
    request.output = output;
    for (auto _ : state)
    {
        auto processor = std::make_unique<VocalixAudioProcessor>();
        renderFile (*processor, [] { return std::make_unique<VocalixAudioProcessor>(); }, request);
    }
    output.deleteFile();
    reportRatio (state);
}

const int quietModels = []
{
    EmbeddedModels::setDefaultLogger ([] (const std::string&) {});
    return 0;
}();
} // namespace

BENCHMARK (readWav)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (writeWav)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loudnessStats, integrated, false)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loudnessStats, withTruePeak, true)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (truePeakLimiter)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (processorConstruction)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processorAlone, inAHost, false)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processorAlone, parametersFixed, true)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (wholeRender)->Iterations (1)->Unit (benchmark::kMillisecond);
