// Whole-processor throughput as a ratio to real time ("x_realtime": how many
// seconds of audio one second of CPU processes) at 48 kHz, 512-sample blocks;
// the worst 64-sample block as a share of its period; and instance creation.
#include "processor/VocalixAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

namespace
{
constexpr double rate = 48000.0;

void configure (VocalixAudioProcessor& processor, int channels, bool linked, int blockSize)
{
    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    auto* link = processor.getParameterTree().getParameter ("link_channels");
    link->setValueNotifyingHost (linked ? 1.0f : 0.0f);
    processor.prepareToPlay (rate, blockSize);
}

// Noisy speech-like material: a buzzy tone under noise.
juce::AudioBuffer<float> testMaterial (int channels, int samples)
{
    juce::AudioBuffer<float> source (channels, samples);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.2f * std::sin (0.0165f * (float) i) * std::sin (0.0007f * (float) i) + noise (random));
    return source;
}

void processorThroughput (benchmark::State& state, int channels, bool linked)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VocalixAudioProcessor processor;
    constexpr int blockSize = 512;
    configure (processor, channels, linked, blockSize);
    const auto source = testMaterial (channels, 48000);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

// The calling thread's CPU time, which leaves out time other processes took.
double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// At 64-sample blocks the networks of a frame run inside one block every
// 1024 samples, so that block sets the deadline a host must meet. Each
// iteration processes 10 s and reports, as percentages of the block period
// (1.33 ms), in CPU time of the processing thread: the worst block, the median
// of the blocks that ran a frame (the slowest sixteenth) and the median block;
// and the worst block in wall-clock time, which on a shared machine also
// counts the time other processes held the core. worst_block_index tells a
// cold start (block 32 runs the first frame) from a stray slow block.
void worstBlock (benchmark::State& state, int channels, bool linked)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VocalixAudioProcessor processor;
    constexpr int blockSize = 64;
    configure (processor, channels, linked, blockSize);
    const auto source = testMaterial (channels, 480000);
    const int blocks = source.getNumSamples() / blockSize;
    const double periodSeconds = blockSize / rate;

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> seconds ((size_t) blocks);
    double worst = 0.0, frameMedian = 0.0, median = 0.0, worstWall = 0.0;
    int worstIndex = -1;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, source, c, b * blockSize, blockSize);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            processor.processBlock (block, midi);
            seconds[(size_t) b] = threadCpuSeconds() - cpuStart;
            if (seconds[(size_t) b] > worst)
            {
                worst = seconds[(size_t) b];
                worstIndex = b;
            }
            worstWall = std::max (worstWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
        std::sort (seconds.begin(), seconds.end());
        worst = std::max (worst, seconds.back());
        frameMedian = seconds[(size_t) blocks - (size_t) blocks / 32];
        median = seconds[(size_t) blocks / 2];
    }
    state.counters["worst_pct"] = 100.0 * worst / periodSeconds;
    state.counters["worst_block_index"] = worstIndex;
    state.counters["frame_block_pct"] = 100.0 * frameMedian / periodSeconds;
    state.counters["median_pct"] = 100.0 * median / periodSeconds;
    state.counters["worst_wall_pct"] = 100.0 * worstWall / periodSeconds;
}

// Instance creation as a host sees it on scan, insert and project load. The
// first instance of a process parses the model files; later ones share them.
// "first" is only the first when it runs first in its process:
//   vb_bench --benchmark_filter=processorCreation
void processorCreationFirst (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    for (auto _ : state)
        benchmark::DoNotOptimize (std::make_unique<VocalixAudioProcessor>());
}

void processorCreation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    { VocalixAudioProcessor warm; }
    for (auto _ : state)
        benchmark::DoNotOptimize (std::make_unique<VocalixAudioProcessor>());
}
} // namespace

BENCHMARK (processorCreationFirst)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (processorCreation)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processorThroughput, mono48k, 1, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processorThroughput, linkedStereo48k, 2, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processorThroughput, unlinkedStereo48k, 2, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (worstBlock, linkedStereo48k, 2, true)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (worstBlock, mono48k, 1, false)->Iterations (3)->Unit (benchmark::kMillisecond);
