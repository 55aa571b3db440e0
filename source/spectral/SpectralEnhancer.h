#pragma once

#include "spectral/EqualisationNetwork.h"
#include "spectral/FrameHistory.h"
#include "spectral/GainCurves.h"
#include "spectral/NoiseReductionNetwork.h"
#include "spectral/RealTransform.h"

#include <array>
#include <atomic>
#include <cstdint>

struct ProcessingSettings;

// Frame-based part of the engine. Samples go in one at a time; every hop of
// 1024 a Hann-windowed frame of 2048 is transformed, the networks look at its
// magnitudes, and the frame one hop older is resynthesised with the per-bin
// gain curves applied and overlap-added into an output ring. The newest frame
// serves as the networks' one frame of look-ahead. Steady-state delay: 3072
// samples (2048 to fill the first frame plus one hop of look-ahead).
class SpectralEnhancer
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameLength = 1 << fftOrder;  // samples
    static constexpr int hopLength = frameLength / 2;  // samples
    static constexpr int numBins = frameLength / 2 + 1;
    static constexpr int curveLength = GainCurves::curveLength; // bins above 393 use bin 393
    static constexpr int historyFrames = 150;
    // The engine hands at most maxChunkSamples (4096) samples per chunk and
    // pulls them all, so under 1024 samples wait between chunks and under
    // 1024 + 4096 within one; the ring has ample room.
    static constexpr int outputRingLength = 16384;
    // The ring starts with one frame of silence ready to pull. The engine pulls
    // after pushing, so with this head start the ring never runs dry and the
    // delay is exactly 3072 samples whatever the block length. (Without it,
    // blocks that do not divide 1024 would find the ring empty at times and the
    // delay would start lower and drift, away from the latency hosts rely on.)
    static constexpr int outputHeadStart = frameLength;

    // Sizes everything and loads both networks from the embedded model files
    // (their loader reports progress on standard output); processing never allocates.
    SpectralEnhancer();

    // Completing a frame processes it inside this call.
    void pushSample (float sample) noexcept;

    // The next finished sample, or 0 without consuming anything when none is ready.
    float pullSample() noexcept;

    // Clears the streaming state; the gain curves are kept.
    void reset() noexcept;

    // Seams for the network paths: a raw noise-reduction curve (394 log
    // attenuations, already bounded) is smoothed into denoiseGain; a raw
    // equalisation curve is shaped for its mode and smoothed into eqCurve.
    void updateDenoiseGain (const GainCurves::Curve& rawCurve) noexcept;
    void updateEqCurve (const GainCurves::Curve& rawCurve, int mode) noexcept;

    // Set by the engine before each chunk.
    const ProcessingSettings* settings = nullptr;
    // A linked engine applies curves copied from the mid engine and runs no network.
    bool linked = false;
    // Only the curves and the speech activity are wanted, no audio: frames
    // are analysed and the networks run, but nothing is resynthesised and
    // nothing becomes ready to pull. Set by the engine before each chunk.
    bool analysisOnly = false;
    // The engine's speech activity, written by the noise-reduction path.
    std::atomic<float>* speechActivity = nullptr;

    // Natural-log attenuations per bin; copied between engines in linked stereo.
    GainCurves::Curve denoiseGain {};
    GainCurves::Curve eqCurve {};

    // Observation for tests and benchmarks.
    int availableSamples() const noexcept        { return available; }
    std::int64_t framesProcessed() const noexcept { return frameCount; }
    std::int64_t inverseTransforms() const noexcept { return inverseTransformCount; }
    float getMagnitudeScale() const noexcept     { return magnitudeScale; }
    float windowValue (int i) const noexcept     { return window[(std::size_t) i]; }
    const std::array<float, numBins>& newestFrameMagnitudes() const noexcept { return frameMagnitudes; }
    NoiseReductionNetwork& getNoiseReductionNetwork() noexcept { return noiseReductionNetwork; }
    EqualisationNetwork& getEqualisationNetwork() noexcept     { return equalisationNetwork; }

private:
    void processFrame() noexcept;
    void analyseFrame (const float* frameSamples) noexcept;
    void completeDeferredAnalysis() noexcept;
    void precomputeNetworks() noexcept;
    void warmNetworkWeights (int part) noexcept;
    void runNoiseReductionPath() noexcept;
    void runEqualisationPath() noexcept;
    void applyGainsToDelayedFrame (int framesBack) noexcept;
    void synthesiseNewestFrame() noexcept;
    void overlapAddIntoRing() noexcept;

    // The equalisation model loads first, then the noise-reduction model.
    EqualisationNetwork equalisationNetwork;
    NoiseReductionNetwork noiseReductionNetwork;
    std::atomic<float> unusedSpeechActivity { 0.0f }; // target when no engine listens

    // One transform for the frames, one for the noise-reduction curve.
    RealTransform frameTransform { fftOrder };
    RealTransform curveTransform { fftOrder };
    std::array<float, frameLength + 1> window {};
    float magnitudeScale = 1.0f / 512.0f;

    std::array<float, frameLength> inputFifo {};
    int inputFill = 0;

    // A linked engine runs no network, so its newest frame is first needed a
    // hop later, when its gains are applied. It is analysed half a hop after
    // it completes, which keeps that work out of the block that resynthesises
    // and runs the mid engine's networks.
    static constexpr int deferredAnalysisFill = hopLength + hopLength / 2;
    static_assert (deferredAnalysisFill > hopLength && deferredAnalysisFill <= frameLength,
                   "the fifo must pass this fill between two frames");
    std::array<float, frameLength> deferredFrame {};
    bool analysisDeferred = false;
    // Likewise the networks' recurrent products for the next frame, which
    // need only their state, run a quarter of a hop after a frame.
    static constexpr int networkPrecomputeFill = hopLength + hopLength / 4;
    // And in the half hop before a frame whose networks did not run on the
    // last one (the start of playback, digital silence), their weights are
    // read into the cache in parts, one every 64 samples: otherwise the
    // frame's block waits for all of them to stream from memory.
    static constexpr int weightWarmingParts = 8;
    static constexpr int weightWarmingSpacing = 64;
    static constexpr int weightWarmingFill = frameLength - weightWarmingParts * weightWarmingSpacing;
    static_assert (weightWarmingFill > networkPrecomputeFill, "warm after the precomputation, close to the frame");

    // The newest analysed frame; the networks read bins 0..393 of frameMagnitudes.
    // Phases are kept as unit phasors (see SpectralPhasor).
    std::array<float, numBins> frameMagnitudes {};
    std::array<SpectralPhasor, numBins> framePhases {};
    // The active curves as linear gains, for the delayed frame.
    GainCurves::LinearGains binGains {};
    // The delayed frame after the gains.
    std::array<float, numBins> gainedMagnitudes {};
    std::array<SpectralPhasor, numBins> gainedPhases {};
    // The newest resynthesised frame, read back from its history.
    std::array<float, numBins> synthesisMagnitudes {};
    std::array<SpectralPhasor, numBins> synthesisPhases {};

    SpectralFrameHistory analysisHistory { historyFrames, numBins };
    SpectralFrameHistory synthesisHistory { historyFrames, numBins };

    std::array<float, hopLength> overlapBuffer {};
    std::array<float, outputRingLength> outputRing {};
    int ringWrite = outputHeadStart;
    int available = outputHeadStart;

    std::int64_t frameCount = 0;
    std::int64_t inverseTransformCount = 0;
};
