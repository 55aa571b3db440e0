// Whole-processor throughput as a ratio to real time ("x_realtime": how many
// seconds of audio one second of CPU processes) at 48 kHz, 512-sample blocks.
#include "processor/VocalixAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <random>

namespace
{
void processorThroughput (benchmark::State& state, int channels, bool linked)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VocalixAudioProcessor processor;
    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    auto* link = processor.getParameterTree().getParameter ("link_channels");
    link->setValueNotifyingHost (linked ? 1.0f : 0.0f);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (rate, blockSize);

    // Noisy speech-like material: a buzzy tone under noise.
    juce::AudioBuffer<float> source (channels, 48000);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.2f * std::sin (0.0165f * (float) i) * std::sin (0.0007f * (float) i) + noise (random));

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
} // namespace

BENCHMARK_CAPTURE (processorThroughput, mono48k, 1, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processorThroughput, linkedStereo48k, 2, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processorThroughput, unlinkedStereo48k, 2, false)->Unit (benchmark::kMicrosecond);
