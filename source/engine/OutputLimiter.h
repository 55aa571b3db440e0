#pragma once

#include "engine/CompressorStage.h"
#include <array>

// Peak limiter towards -3 dBFS with 48 samples of look-ahead.
struct OutputLimiter
{
    static constexpr int lookAheadSamples = 48;

    void process (float* samples, int count, bool bypass) noexcept;
    void reset() noexcept;
};
