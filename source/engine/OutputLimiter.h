#pragma once

#include "engine/DynamicsGainComputer.h"
#include <array>
#include <limits>

// Peak limiter towards -3 dBFS (200:1, 1 ms attack, 10 ms release) with 48
// samples of look-ahead: the signal is delayed by 48 samples while the gain
// follows a peak held for 49 samples, so the gain is already falling when the
// peak leaves the delay line. In bypass it still delays, so the chain's
// latency does not depend on bypass.
struct OutputLimiter : DynamicsGainComputer
{
    static constexpr int lookAheadSamples = 48;
    static constexpr int delayLength = lookAheadSamples + 1;
    static constexpr int peakHoldSamples = 49;

    OutputLimiter() noexcept;

    void process (float* samples, int count, bool bypass) noexcept;

    // Clears the delay line and the held peak; the gain and hold count carry on.
    void reset() noexcept;

    int holdCounter = 0;                                               // samples left to hold heldLevelDb
    float heldLevelDb = -std::numeric_limits<float>::infinity();       // dBFS; -inf for silence or any level clearly below the knee
    int writeIndex = 0;                                                // next delayLine slot written
    std::array<float, delayLength> delayLine {};
};
