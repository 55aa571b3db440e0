#include "spectral/SpectralEnhancer.h"
#include "spectral/EmbeddedModels.h"
#include "processor/ProcessingSettings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    bool noiseReductionPathRuns (const ProcessingSettings& s, bool linked) noexcept
    {
        // The automatic level needs the network's speech estimate even with
        // noise reduction switched off.
        return (s.denoiseOn || (s.autoLevel && s.loudnessOn)) && ! s.bypass && ! linked;
    }

    bool equalisationPathRuns (const ProcessingSettings& s, bool linked) noexcept
    {
        return s.eqOn && ! s.bypass && ! linked;
    }
}

SpectralEnhancer::SpectralEnhancer()
    : equalisationNetwork (EmbeddedModels::loadEqualisation()),
      noiseReductionNetwork (EmbeddedModels::loadNoiseReduction())
{
    // Hann window of 2049 points; its first 2048 values are the periodic Hann
    // window of 2048, whose copies at half overlap sum to one.
    for (int i = 0; i <= frameLength; ++i)
    {
        const float angle = (float) (2 * i) * juce::MathConstants<float>::pi / (float) frameLength;
        window[(std::size_t) i] = (float) (0.5 - 0.5 * (double) std::cos (angle));
    }

    // Scales magnitudes so a full-scale sine at a bin centre reads about 1.
    float windowSum = 0.0f;
    for (int i = 0; i < frameLength; ++i)
        windowSum += 1.0f * window[(std::size_t) i];
    magnitudeScale = 2.0f / windowSum;
}

void SpectralEnhancer::pushSample (float sample) noexcept
{
    if (inputFill == frameLength)
        processFrame();

    inputFifo[(std::size_t) inputFill] = sample;
    ++inputFill;

    if (analysisDeferred && inputFill == deferredAnalysisFill)
        completeDeferredAnalysis();
    else if (inputFill == networkPrecomputeFill)
        precomputeNetworks();

    if (inputFill >= weightWarmingFill && inputFill < frameLength
        && (inputFill - weightWarmingFill) % weightWarmingSpacing == 0)
        warmNetworkWeights ((inputFill - weightWarmingFill) / weightWarmingSpacing);
}

float SpectralEnhancer::pullSample() noexcept
{
    if (available <= 0)
        return 0.0f;

    const int readIndex = (ringWrite - available + outputRingLength) % outputRingLength;
    --available;
    return outputRing[(std::size_t) readIndex];
}

void SpectralEnhancer::reset() noexcept
{
    inputFill = 0;
    inputFifo.fill (0.0f);
    analysisDeferred = false;
    overlapBuffer.fill (0.0f);
    analysisHistory.clear();
    synthesisHistory.clear();
    outputRing.fill (0.0f);
    ringWrite = outputHeadStart;
    available = outputHeadStart;
    noiseReductionNetwork.reset();
    equalisationNetwork.reset();
}

void SpectralEnhancer::updateDenoiseGain (const GainCurves::Curve& rawCurve) noexcept
{
    GainCurves::smoothNoiseReductionCurve (rawCurve, denoiseGain, curveTransform);
}

void SpectralEnhancer::updateEqCurve (const GainCurves::Curve& rawCurve, int mode) noexcept
{
    eqCurve = rawCurve;
    GainCurves::shapeEqualisationCurve (eqCurve, mode);
    GainCurves::smoothEqualisationCurve (eqCurve);
}

void SpectralEnhancer::processFrame() noexcept
{
    ++frameCount;

    // The frame one hop older than the newest gets the gains: the networks saw
    // one frame past it. Analysed now, the newest frame is the last in the
    // history; deferred, the delayed frame still is.
    const bool deferAnalysis = linked && ! analysisOnly;
    if (deferAnalysis)
    {
        std::copy (inputFifo.begin(), inputFifo.end(), deferredFrame.begin());
        analysisDeferred = true;
    }
    else
    {
        analyseFrame (inputFifo.data());
        if (! analysisOnly)
            analysisHistory.push (frameMagnitudes.data(), framePhases.data());
    }

    runNoiseReductionPath();
    runEqualisationPath();

    if (! analysisOnly)
    {
        applyGainsToDelayedFrame (deferAnalysis ? 1 : 2);
        synthesisHistory.push (gainedMagnitudes.data(), gainedPhases.data());

        synthesiseNewestFrame();
        overlapAddIntoRing();
    }

    std::copy (inputFifo.begin() + hopLength, inputFifo.end(), inputFifo.begin());
    inputFill = hopLength;
}

void SpectralEnhancer::precomputeNetworks() noexcept
{
    if (settings == nullptr)
        return;
    if (noiseReductionPathRuns (*settings, linked))
        noiseReductionNetwork.prepareNextFrame();
    if (equalisationPathRuns (*settings, linked))
        equalisationNetwork.prepareNextFrame();
}

void SpectralEnhancer::warmNetworkWeights (int part) noexcept
{
    if (settings == nullptr)
        return;
    if (noiseReductionPathRuns (*settings, linked))
        noiseReductionNetwork.warmWeightsIfIdle (part, weightWarmingParts);
    if (equalisationPathRuns (*settings, linked))
        equalisationNetwork.warmWeightsIfIdle (part, weightWarmingParts);
}

void SpectralEnhancer::completeDeferredAnalysis() noexcept
{
    analyseFrame (deferredFrame.data());
    analysisHistory.push (frameMagnitudes.data(), framePhases.data());
    analysisDeferred = false;
}

void SpectralEnhancer::analyseFrame (const float* frameSamples) noexcept
{
    float* samples = frameTransform.samples();
    for (int i = 0; i < frameLength; ++i)
        samples[i] = frameSamples[i] * window[(std::size_t) i];

    frameTransform.forward();

    const auto* bins = frameTransform.bins();
    int binsAtFloor = 0;
    for (int k = 0; k < numBins; ++k)
    {
        const float re = bins[k].real();
        const float im = bins[k].imag();
        const double length = std::sqrt ((double) re * re + (double) im * im);
        const auto magnitude = (float) length * magnitudeScale;
        frameMagnitudes[(std::size_t) k] = magnitude;
        framePhases[(std::size_t) k] = unitPhasor (re, im, length);

        if (FrameHistory::isAtFloor (magnitude))
            ++binsAtFloor;
    }

    // A frame with nothing above the floor in any bin is digital silence.
    if (binsAtFloor == numBins)
        frameMagnitudes.fill (0.0f);
}

void SpectralEnhancer::runNoiseReductionPath() noexcept
{
    if (settings == nullptr || ! noiseReductionPathRuns (*settings, linked))
    {
        noiseReductionNetwork.skipFrame();
        return;
    }

    GainCurves::Curve rawCurve;
    noiseReductionNetwork.process (frameMagnitudes.data(), *settings,
                                   speechActivity != nullptr ? *speechActivity : unusedSpeechActivity, rawCurve);
    updateDenoiseGain (rawCurve);
}

void SpectralEnhancer::runEqualisationPath() noexcept
{
    if (settings == nullptr || ! equalisationPathRuns (*settings, linked))
    {
        equalisationNetwork.skipFrame();
        return;
    }

    GainCurves::Curve rawCurve;
    if (equalisationNetwork.process (frameMagnitudes.data(), *settings, rawCurve))
        updateEqCurve (rawCurve, (int) settings->eqExpert);
    else
        eqCurve.fill (0.0f); // long silence
}

void SpectralEnhancer::applyGainsToDelayedFrame (int framesBack) noexcept
{
    const int delayedFrame = analysisHistory.frameIndexBack (framesBack);
    GainCurves::linearGains (GainCurves::activeCurves (settings, denoiseGain, eqCurve), binGains);

    // One locked copy of the frame, then the gains in place (the phases stay).
    analysisHistory.copyFrame (delayedFrame, gainedMagnitudes.data(), gainedPhases.data());
    for (int k = 0; k < numBins; ++k)
    {
        auto& magnitude = gainedMagnitudes[(std::size_t) k];
        magnitude = GainCurves::gainedMagnitude (magnitude, GainCurves::gainForBin (binGains, k));
    }
}

void SpectralEnhancer::synthesiseNewestFrame() noexcept
{
    const int newest = synthesisHistory.frameIndexBack (1);
    synthesisHistory.copyFrame (newest, synthesisMagnitudes.data(), synthesisPhases.data());

    auto* bins = frameTransform.bins();
    int binsAtFloor = 0;
    for (int k = 0; k < numBins; ++k)
    {
        const float magnitude = synthesisMagnitudes[(std::size_t) k];
        const SpectralPhasor phasor = synthesisPhases[(std::size_t) k];
        bins[k] = { magnitude * phasor.real(), magnitude * phasor.imag() };

        if (FrameHistory::isAtFloor (magnitude))
            ++binsAtFloor;
    }

    // Nothing above the floor: the frame is silence, and skipping the inverse
    // transform keeps it exactly zero.
    if (binsAtFloor == numBins)
    {
        std::fill (frameTransform.samples(), frameTransform.samples() + frameLength, 0.0f);
        return;
    }

    frameTransform.inverse(); // scaled by 1/2048
    ++inverseTransformCount;
}

void SpectralEnhancer::overlapAddIntoRing() noexcept
{
    // No synthesis window: the analysis windows at half overlap sum to one;
    // dividing by magnitudeScale undoes the analysis scaling.
    const float* frame = frameTransform.samples();
    for (int i = 0; i < hopLength; ++i)
    {
        const float y = frame[i] + overlapBuffer[(std::size_t) i];
        outputRing[(std::size_t) ringWrite] = y / magnitudeScale;
        ringWrite = ringWrite + 1 == outputRingLength ? 0 : ringWrite + 1;
    }
    // Only a caller that stops pulling altogether could fill the ring; the
    // oldest samples are then overwritten and the count stays truthful.
    available = std::min (available + hopLength, outputRingLength);

    std::copy (frame + hopLength, frame + frameLength, overlapBuffer.begin());
}
