// Load time of each shipped network and predict time per spectral frame.
// "x_realtime" is seconds of audio per second of computation, counting one
// prediction per frame hop of 1024 samples at 48 kHz.
#include "spectral/model/Model.h"
#include <ModelData.h>
#include <benchmark/benchmark.h>
#include <random>

namespace
{

constexpr double frameHopSeconds = 1024.0 / 48000.0;

// The model texts as compiled into the plug-in.
std::string readModelFile (const char* name)
{
    int size = 0;
    const char* data = ModelData::getNamedResource (name, size);
    return data == nullptr ? std::string() : std::string (data, static_cast<size_t> (size));
}

void loadModel (benchmark::State& state, const char* file)
{
    const std::string text = readModelFile (file);
    if (text.empty())
    {
        state.SkipWithError ("model not embedded");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (nn::Model::load (text, [] (const std::string&) {}));
    state.counters["MB"] = double (text.size()) / 1.0e6;
}

void predictFrame (benchmark::State& state, const char* file)
{
    const std::string text = readModelFile (file);
    if (text.empty())
    {
        state.SkipWithError ("model not embedded");
        return;
    }
    const auto model = nn::Model::load (text, [] (const std::string&) {});

    std::mt19937 generator (1);
    std::uniform_real_distribution<float> bandLevel (-13.0f, 0.0f);
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    for (const auto& shape : model->inputShapes())
    {
        inputs.emplace_back (size_t (shape.size()));
        for (auto& v : inputs.back())
            v = bandLevel (generator);
    }
    for (const auto& shape : model->outputShapes())
        outputs.emplace_back (size_t (shape.size()));
    for (auto& input : inputs)
        inputPointers.push_back (input.data());
    for (auto& output : outputs)
        outputPointers.push_back (output.data());

    for (auto _ : state)
    {
        model->predict (inputPointers.data(), outputPointers.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter (double (state.iterations()) * frameHopSeconds, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE (loadModel, noise_reduction, "noise_reduction_json")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadModel, equalisation, "equalisation_json")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (predictFrame, noise_reduction, "noise_reduction_json")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (predictFrame, equalisation, "equalisation_json")->Unit (benchmark::kMicrosecond);
