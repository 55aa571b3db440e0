#pragma once

#include "engine/EngineLimits.h"
#include <array>

struct ProcessingSettings;

// Feed-forward soft-knee compressor working on the instantaneous sample level,
// smoothing the gain in dB. Used as "Dynamic Reduction" and as the final clipper.
struct CompressorStage
{
    double coefficientRate = 48000.0; // Hz; coefficients are never re-derived for 44.1 kHz
    float kneeWidth = 5.0f;           // dB
    float halfKnee = 2.5f;            // dB
    float thresholdDb = -10.0f;       // dBFS
    float attackTime = 0.001f;        // s
    float releaseTime = 0.03f;        // s
    float slope = 0.0f;               // 1/ratio - 1
    float makeupDb = 0.0f;            // dB
    float gainDb = 0.0f;              // dB, smoothed gain state
    float attackCoeff = 0.02061784f;
    float releaseCoeff = 0.0006942153f;
    float amount = 1.0f;              // wet proportion 0..1

    // Sets threshold, slope and amount of the "Dynamic Reduction" instance.
    void updateFromSettings (const ProcessingSettings& settings) noexcept;

    // count must not exceed maxChunkSamples.
    void process (float* samples, int count, bool automaticMakeup) noexcept;

    // The fixed -2 dBFS, 1000:1 stage that ends the chain.
    static CompressorStage makeFinalClipper() noexcept;

private:
    std::array<float, maxChunkSamples> gainScratch {};
};
