// Load time of each shipped network, the time to make one more instance of
// an already parsed network, and predict time per spectral frame on every
// kernel set this processor supports ("predictFrame/<network>/<set>").
// "x_realtime" is seconds of audio per second of computation, counting one
// prediction per frame hop of 1024 samples at 48 kHz.
#include "spectral/model/Model.h"
#include "spectral/model/kernels/KernelDispatch.h"
#include <ModelData.h>
#include <benchmark/benchmark.h>
#include <random>

namespace
{

// One hop of 1024 samples at 48 kHz is about 21.33 ms of audio.
constexpr double frameHopSeconds = 1024.0 / 48000.0;

// The model texts as compiled into the plug-in.
std::string readModelFile (const char* name)
{
    // getNamedResource fills size and returns null when no resource has that name.
    int size = 0;
    const char* data = ModelData::getNamedResource (name, size);
    // A missing resource becomes an empty string, which loadModel and predictFrame report as a
    // skipped benchmark.
    return data == nullptr ? std::string() : std::string (data, static_cast<size_t> (size));
}

// Passed as the logger so loading messages neither cost output time nor clutter the results.
void quiet (const std::string&) {}

void loadModel (benchmark::State& state, const char* file)
{
    const std::string text = readModelFile (file);
    if (text.empty())
    {
        state.SkipWithError ("model not embedded");
        return;
    }
    // Each iteration loads from the text, so the time includes parsing.
    for (auto _ : state)
        benchmark::DoNotOptimize (nn::Model::load (text, quiet));
    // The counter gives the size of the model text, in millions of bytes, next to its load time.
    state.counters["MB"] = double (text.size()) / 1.0e6;
}

void newInstance (benchmark::State& state, const char* file)
{
    // Parsed once outside the loop, so each iteration times only building a Model from the
    // existing definition.
    const auto definition = nn::Model::parse (readModelFile (file), quiet);
    for (auto _ : state)
        benchmark::DoNotOptimize (std::make_unique<nn::Model> (definition));
}

void predictFrame (benchmark::State& state, const char* file, const nn::KernelSet* kernels)
{
    const std::string text = readModelFile (file);
    if (text.empty())
    {
        state.SkipWithError ("model not embedded");
        return;
    }
    // The model is built with the given kernel set, so each registered variant times only that
    // set's kernels.
    nn::Model model (nn::Model::parse (text, quiet, kernels));

    std::mt19937 generator (1);
    // Inputs are filled from a fixed seed with values between −13 and 0.
    std::uniform_real_distribution<float> bandLevel (-13.0f, 0.0f);
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    // One buffer is made per input shape, sized by shape.size(); outputs below follow the same
    // pattern.
    for (const auto& shape : model.inputShapes())
    {
        inputs.emplace_back (size_t (shape.size()));
        for (auto& v : inputs.back())
            v = bandLevel (generator);
    }
    for (const auto& shape : model.outputShapes())
        outputs.emplace_back (size_t (shape.size()));
    for (auto& input : inputs)
        inputPointers.push_back (input.data());
    for (auto& output : outputs)
        outputPointers.push_back (output.data());

    for (auto _ : state)
    {
        model.predict (inputPointers.data(), outputPointers.data());
        // Keeps the outputs that predict writes from being dropped as unused.
        benchmark::ClobberMemory();
    }
    // Each prediction counts as one hop of audio. For example, 10000 predictions per second gives
    // about 213x real time.
    state.counters["x_realtime"] = benchmark::Counter (double (state.iterations()) * frameHopSeconds, benchmark::Counter::kIsRate);
}

// Runs during static initialisation, before the benchmark main starts. It registers one
// predictFrame per supported kernel set and network, named like "predictFrame/noise_reduction/"
// followed by the set's name.
[[maybe_unused]] const bool registered = []
{
    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& [network, file] : { std::pair { "noise_reduction", "noise_reduction_json" },
                                             std::pair { "equalisation", "equalisation_json" } })
            benchmark::RegisterBenchmark ((std::string ("predictFrame/") + network + "/" + kernels->name).c_str(),
                                          predictFrame, file, kernels)
                ->Unit (benchmark::kMicrosecond);
    return true;
}();

} // namespace

// Loading is timed in milliseconds and making an instance in microseconds, matching their very
// different costs.
BENCHMARK_CAPTURE (loadModel, noise_reduction, "noise_reduction_json")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadModel, equalisation, "equalisation_json")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (newInstance, noise_reduction, "noise_reduction_json")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (newInstance, equalisation, "equalisation_json")->Unit (benchmark::kMicrosecond);
