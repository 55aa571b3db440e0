#pragma once

#include "engine/EngineLimits.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstdint>

// Converts one stream between the host rate and the engine's internal rate
// with JUCE's 5-point Lagrange interpolator, block by block, without ever
// reading past the samples it was given.
//
// A plain "ceil(ratio * n) samples per block" drifts at rates that are not a
// whole multiple of 48 kHz (88.2, 176.4, 22.05 kHz): every block would ask the
// interpolator for a fraction of a sample more than the block holds, and the
// surplus on the way back would be dropped, i.e. a tiny discontinuity in
// every block. Instead the number of internal samples per block follows the
// exact running total, so the internal stream is exactly 48 kHz long-term, and
// a small FIFO primed with a sample or two covers what the interpolator's
// phase can ask for beyond a block. Ratios are exact
// doubles: a single-precision ratio would let the FIFOs drift by a sample
// every few minutes.
class StreamResampler
{
public:
    // Samples of silence each FIFO starts with. Consuming host samples at a
    // ratio >= 1 never runs more than one sample ahead of the running total;
    // the way back (ratio <= 1) can run two ahead.
    static constexpr int inputPrimingSamples = 1;
    static constexpr int outputPrimingSamples = 2;
    // The 5-point Lagrange interpolator outputs two input samples late.
    static constexpr int interpolatorDelaySamples = 2;

    // Delay of a host → internal → host round trip, in host samples.
    static double roundTripDelay (double hostRate, double internalRate) noexcept
    {
        return (inputPrimingSamples + interpolatorDelaySamples)
               + (outputPrimingSamples + interpolatorDelaySamples) * hostRate / internalRate;
    }

    void prepare (int hostRate, int internalRate) noexcept;
    void reset() noexcept;

    // Clears the host → internal side only; the way back keeps its history.
    void resetInput() noexcept;

    // Internal samples that the next host block of hostSamples will yield.
    int internalSamplesFor (int hostSamples) const noexcept;

    // Host → internal: consumes all of host, writes exactly internalCount samples.
    void toInternal (const float* host, int hostCount, float* internal, int internalCount) noexcept;

    // Internal → host: consumes all of internal, writes exactly hostCount samples.
    void toHost (const float* internal, int internalCount, float* host, int hostCount) noexcept;

    // Largest host block whose internal length fits in maxChunkSamples.
    int maxHostChunk() const noexcept;

private:
    struct Side
    {
        explicit Side (int priming) : primingSamples (priming) {}

        const int primingSamples;
        juce::LagrangeInterpolator interpolator;
        std::array<float, maxChunkSamples * 4 + 16> fifo {};
        int fifoCount = 0;

        void reset() noexcept;
        void produce (double speedRatio, const float* input, int inputCount, float* output, int outputCount) noexcept;
    };

    Side input { inputPrimingSamples }, output { outputPrimingSamples };
    int hostRate = 48000;
    int internalRate = 48000;
    std::int64_t hostSamplesSeen = 0;
};
