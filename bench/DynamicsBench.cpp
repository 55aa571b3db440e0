// Cost of the dynamics and loudness stages, each on its own, as a ratio to
// real time ("x_realtime": seconds of 48 kHz mono audio that one second of CPU
// processes) on 512-sample blocks of loud speech-like material, with
// denormals flushed as the processor does.
#include "engine/CompressorStage.h"
#include "engine/LoudnessMeter.h"
#include "engine/OutputLimiter.h"
#include "processor/ProcessingSettings.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Used both for the test tone's time axis and for converting processed samples into seconds of
// audio.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A buzzy voice-like tone with a syllable envelope, peaking near +2 dBFS so
// every stage has work to do.
std::vector<float> makeSource()
{
    // One second of mono audio, made from a fixed seed so every run measures the same material.
    std::vector<float> source (48000);
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const float t = (float) i / (float) sampleRate;
        // The absolute value of a 3 Hz sine has six humps per second, one per syllable.
        const float envelope = std::abs (std::sin (6.2831853f * 3.0f * t));
        float voiced = 0.0f;
        // Eight harmonics of 150 Hz, up to 1200 Hz, each at amplitude 1/h, give the buzzy voiced
        // part.
        for (int h = 1; h <= 8; ++h)
            voiced += std::sin (6.2831853f * 150.0f * (float) h * t) / (float) h;
        source[i] = 0.6f * envelope * voiced + noise (random);
    }
    return source;
}

template <typename ProcessBlock>
void runOnBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    // The flush setting holds for the whole timing loop, so each stage runs without denormal
    // slowdowns.
    juce::ScopedNoDenormals noDenormals;
    const auto source = makeSource();
    std::vector<float> block (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        // Each iteration copies fresh source into the block, so a stage never works on its own
        // earlier output.
        std::copy_n (source.begin() + (long) position, blockSize, block.begin());
        processBlock (block.data(), blockSize);
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
        // The wrap is at 47488 (48000 − 512), so a copy never reads past the end. After 92 blocks
        // the position is 47104; the next step gives 47616 mod 47488 = 128, so the start points
        // drift over the source.
        position = (position + blockSize) % (source.size() - blockSize);
    }
    // Each iteration counts 512/48000 s of audio. kIsRate divides the total by the elapsed time,
    // giving seconds of audio per second of time.
    state.counters["x_realtime"] = benchmark::Counter ((double) blockSize / sampleRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

void copyOnly (benchmark::State& state)
{
    // This is a baseline of the copy and loop alone, to compare each stage against.
    runOnBlocks (state, [] (float*, int) {});
}

void dynamicReduction (benchmark::State& state)
{
    ProcessingSettings settings;
    CompressorStage stage;
    runOnBlocks (state, [&] (float* samples, int count)
    {
        // Reapplying the settings on every block puts their cost inside the timed figure.
        stage.updateFromSettings (settings);
        stage.process (samples, count, true);
    });
}

void finalClipper (benchmark::State& state)
{
    auto stage = CompressorStage::makeFinalClipper();
    runOnBlocks (state, [&] (float* samples, int count) { stage.process (samples, count, false); });
}

void outputLimiter (benchmark::State& state)
{
    OutputLimiter stage;
    runOnBlocks (state, [&] (float* samples, int count) { stage.process (samples, count, false); });
}

void loudnessMeter (benchmark::State& state)
{
    LoudnessMeter meter;
    // Prepared for one channel at the block size before timing starts, so preparation is not
    // measured.
    meter.prepareToPlay (sampleRate, 1, blockSize);
    runOnBlocks (state, [&] (float* samples, int count)
    {
        // The buffer refers to the block's samples through this pointer array and copies nothing.
        float* channels[] { samples };
        meter.process (juce::AudioBuffer<float> (channels, 1, count));
    });
}

void allDynamicsStages (benchmark::State& state)
{
    ProcessingSettings settings;
    CompressorStage compressor;
    OutputLimiter limiter;
    auto clipper = CompressorStage::makeFinalClipper();
    LoudnessMeter meter;
    meter.prepareToPlay (sampleRate, 1, blockSize);
    runOnBlocks (state, [&] (float* samples, int count)
    {
        // The stages run in a chain: the limiter, the clipper and the meter each see the output of
        // the stage before.
        compressor.updateFromSettings (settings);
        compressor.process (samples, count, true);
        limiter.process (samples, count, false);
        clipper.process (samples, count, false);
        float* channels[] { samples };
        meter.process (juce::AudioBuffer<float> (channels, 1, count));
    });
}
} // namespace

BENCHMARK (copyOnly);
BENCHMARK (dynamicReduction);
BENCHMARK (finalClipper);
BENCHMARK (outputLimiter);
BENCHMARK (loudnessMeter);
BENCHMARK (allDynamicsStages);
