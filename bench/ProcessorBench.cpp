// Whole-processor throughput as a ratio to real time ("x_realtime": how many
// seconds of audio one second of CPU processes) at 48 kHz, 512-sample blocks;
// the worst 64-sample block as a share of its period; and instance creation.
#include "processor/VocalixAudioProcessor.h"
#include "spectral/SpectralEnhancer.h"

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
// (1.33 ms), in CPU time of the processing thread:
//   worst_frame_block_pct  the worst block that ran a frame's networks;
//   frame_block_pct / frame_block_p99_pct  their median and 99th percentile;
//   worst_other_block_pct  the worst block that ran no frame: on a shared
//                          machine a stray value here is time the VM lost
//                          (steal counts as thread CPU time), not our work;
//   first_frame_pct        the block that runs the first frame after
//                          prepareToPlay (block 32), with every cache cold;
//   worst_pct, worst_block_index  the worst block of all;
//   median_pct, worst_wall_pct  the median block, and the worst in wall-clock time.
bool runsAFrame (int blockIndex, int blockSize) noexcept
{
    // A frame completes at the push of sample frameLength + k * hopLength.
    const int firstSample = blockIndex * blockSize;
    const int lastSample = firstSample + blockSize - 1;
    const auto framesBefore = [] (int sample)
    {
        return sample < SpectralEnhancer::frameLength ? 0 : 1 + (sample - SpectralEnhancer::frameLength) / SpectralEnhancer::hopLength;
    };
    return framesBefore (lastSample) > (firstSample == 0 ? 0 : framesBefore (firstSample - 1));
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) (fraction * (double) values.size()))];
}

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
    std::vector<double> seconds ((size_t) blocks), allBlocks, frameBlocks, otherBlocks;
    double worst = 0.0, worstWall = 0.0;
    int streamBlocks = 0, worstIndex = -1;
    for (auto _ : state)
    {
        // The iterations continue one stream: only the first starts cold.
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, source, c, b * blockSize, blockSize);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            processor.processBlock (block, midi);
            seconds[(size_t) b] = threadCpuSeconds() - cpuStart;
            worstWall = std::max (worstWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
        for (int b = 0; b < blocks; ++b, ++streamBlocks)
        {
            const double s = seconds[(size_t) b];
            if (s > worst)
            {
                worst = s;
                worstIndex = streamBlocks;
            }
            allBlocks.push_back (s);
            (runsAFrame (streamBlocks, blockSize) ? frameBlocks : otherBlocks).push_back (s);
        }
    }
    const auto pct = [periodSeconds] (double s) { return 100.0 * s / periodSeconds; };
    state.counters["first_frame_pct"] = pct (allBlocks[SpectralEnhancer::frameLength / blockSize]);
    state.counters["worst_frame_block_pct"] = pct (percentile (frameBlocks, 1.0));
    state.counters["frame_block_pct"] = pct (percentile (frameBlocks, 0.5));
    state.counters["frame_block_p99_pct"] = pct (percentile (frameBlocks, 0.99));
    state.counters["worst_other_block_pct"] = pct (percentile (otherBlocks, 1.0));
    state.counters["worst_pct"] = pct (worst);
    state.counters["worst_block_index"] = worstIndex;
    state.counters["median_pct"] = pct (percentile (allBlocks, 0.5));
    state.counters["worst_wall_pct"] = pct (worstWall);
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
