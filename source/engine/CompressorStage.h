#pragma once

#include "engine/DynamicsGainComputer.h"
#include "engine/EngineLimits.h"
#include <array>

struct ProcessingSettings;

// Feed-forward soft-knee compressor working on the instantaneous sample level,
// smoothing the gain in dB. Used as "Dynamic Reduction" and as the final clipper.
struct CompressorStage : DynamicsGainComputer
{
    // Sets threshold, slope and amount of the "Dynamic Reduction" instance
    // from the expert mode; an unknown mode leaves them as they are.
    void updateFromSettings (const ProcessingSettings& settings) noexcept;

    // Compresses in place, any count. With
    // automaticMakeup the stage adds back half the reduction a 0 dBFS sample gets.
    void process (float* samples, int count, bool automaticMakeup) noexcept;

    // The fixed -2 dBFS, 1000:1 stage that ends the chain; both its smoothing
    // coefficients are exactly 1, so it clips sample by sample.
    static CompressorStage makeFinalClipper() noexcept;

private:
    void processChunk (float* samples, int count) noexcept;

    std::array<float, maxChunkSamples> gainScratch {}; // dB per sample of the current block
};
