// Cost of the spectral stage on the audio thread, as a fraction of real time
// at 48 kHz ("rtRatio": 0.01 means 1% of one core). Arguments named modulesOn
// switch the networks with the modules: 0 measures framing, transforms and
// gain application alone.
#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"
#include "spectral/FrameHistory.h"
#include "spectral/GainCurves.h"
#include "spectral/RealTransform.h"
#include "spectral/SpectralEnhancer.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr const char* fftEngineName = JUCE_DSP_USE_STATIC_FFTW ? "FFTW" : "JUCE fallback";

std::vector<float> benchNoise (int length)
{
    std::mt19937 generator (42);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x ((std::size_t) length);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

// Processing time over the audio's own duration.
void reportRealTimeRatio (benchmark::State& state, int samplesPerIteration)
{
    const double audioSeconds = (double) state.iterations() * samplesPerIteration / benchSampleRate;
    state.counters["rtRatio"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (fftEngineName);
}

ProcessingSettings benchSettings (bool modulesOn)
{
    ProcessingSettings s;
    s.denoiseOn = modulesOn;
    s.eqOn = modulesOn;
    s.compressorOn = modulesOn;
    s.loudnessOn = modulesOn;
    s.autoLevel = modulesOn;
    s.denoiseAmount = 0.5f;
    s.eqAmount = 0.5f;
    return s;
}

// One hop: 1024 pushes (exactly one of which processes a frame) and 1024
// pulls. With modulesOn:1 both networks run in the frame.
void BM_SpectralHop (benchmark::State& state)
{
    const bool modulesOn = state.range (0) != 0;
    auto enhancer = std::make_unique<SpectralEnhancer>();
    const auto settings = benchSettings (modulesOn);
    enhancer->settings = &settings;
    enhancer->denoiseGain.fill (0.3f);
    enhancer->eqCurve.fill (-0.1f);
    const auto input = benchNoise (SpectralEnhancer::hopLength);

    for (auto _ : state)
    {
        for (float x : input)
            enhancer->pushSample (x);
        for (int i = 0; i < SpectralEnhancer::hopLength; ++i)
            benchmark::DoNotOptimize (enhancer->pullSample());
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_SpectralHop)->ArgName ("modulesOn")->Arg (0)->Arg (1);

// The curve work a frame adds once the networks feed it.
void BM_NoiseReductionCurveSmoothing (benchmark::State& state)
{
    RealTransform transform (SpectralEnhancer::fftOrder);
    GainCurves::Curve raw {}, smoothed {};
    for (int k = 0; k < GainCurves::curveLength; ++k)
        raw[(std::size_t) k] = 0.5f + 0.4f * (float) std::sin (k * 0.05);

    for (auto _ : state)
    {
        GainCurves::smoothNoiseReductionCurve (raw, smoothed, transform);
        benchmark::DoNotOptimize (smoothed.data());
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_NoiseReductionCurveSmoothing);

void BM_EqualisationCurveShapingAndSmoothing (benchmark::State& state)
{
    GainCurves::BandValues bands {};
    for (int b = 0; b < GainCurves::numBands; ++b)
        bands[(std::size_t) b] = 0.8f * (float) std::sin (b * 0.3);
    GainCurves::Curve curve {};

    for (auto _ : state)
    {
        GainCurves::expandBandsToBins (bands, 0.6f, curve);
        GainCurves::shapeEqualisationCurve (curve, 2);
        GainCurves::smoothEqualisationCurve (curve);
        benchmark::DoNotOptimize (curve.data());
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_EqualisationCurveShapingAndSmoothing);

// The locked per-element history reads of one frame (two per bin when
// applying gains, three per bin when synthesising), each taking the ring's mutex.
void BM_FrameHistoryReadsPerFrame (benchmark::State& state)
{
    FrameHistory history (SpectralEnhancer::historyFrames, SpectralEnhancer::numBins);
    const auto values = benchNoise (SpectralEnhancer::numBins);
    history.push (values.data(), values.data());
    const int frame = history.frameIndexBack (1);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int k = 0; k < SpectralEnhancer::numBins; ++k)
            sum += history.logMagnitude (frame, k) + history.phase (frame, k)
                 + history.magnitude (frame, k) + history.phase (frame, k) + history.logMagnitude (frame, k);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_FrameHistoryReadsPerFrame);

// A whole engine block at 48 kHz (frames included), all stages with the
// modules on or off.
void BM_EngineBlock48k (benchmark::State& state)
{
    const int blockLength = (int) state.range (0);
    const auto settings = benchSettings (state.range (1) != 0);
    auto engine = std::make_unique<AiAudioProcesser>();
    engine->prepare (benchSampleRate, blockLength, settings);
    engine->reset();
    const auto input = benchNoise (blockLength);
    juce::AudioBuffer<float> buffer (1, blockLength);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input.data(), blockLength);
        engine->processBlock (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeRatio (state, blockLength);
}
BENCHMARK (BM_EngineBlock48k)->ArgNames ({ "block", "modulesOn" })->ArgsProduct ({ { 512, 4096 }, { 0, 1 } });

// The transform pair behind every frame, to compare FFT engines across builds.
void BM_JuceFftForwardInverse2048 (benchmark::State& state)
{
    juce::dsp::FFT fft (SpectralEnhancer::fftOrder);
    auto frame = benchNoise (2 * SpectralEnhancer::frameLength);

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (frame.data(), true);
        fft.performRealOnlyInverseTransform (frame.data());
        benchmark::DoNotOptimize (frame.data());
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_JuceFftForwardInverse2048);

// The same pair through the stage's own transform (FFTW plans on buffers it
// owns, or JUCE's FFT), which the spectral stage uses.
void BM_RealTransformForwardInverse2048 (benchmark::State& state)
{
    RealTransform transform (SpectralEnhancer::fftOrder);
    const auto frame = benchNoise (SpectralEnhancer::frameLength);
    std::copy (frame.begin(), frame.end(), transform.samples());

    for (auto _ : state)
    {
        transform.forward(); // the inverse restores the samples
        transform.inverse();
        benchmark::DoNotOptimize (transform.samples());
    }
    reportRealTimeRatio (state, SpectralEnhancer::hopLength);
}
BENCHMARK (BM_RealTransformForwardInverse2048);
}
