#pragma once

#include <array>

struct ProcessingSettings;

// Frame-based part of the engine: framing, transforms, the two networks and
// the per-bin gain curves.
class SpectralEnhancer
{
public:
    static constexpr int curveLength = 394; // bins above 393 use bin 393

    void pushSample (float sample) noexcept;
    float pullSample() noexcept;
    void reset() noexcept;

    const ProcessingSettings* settings = nullptr;

    // Natural-log attenuations per bin; copied between engines in linked stereo.
    std::array<float, curveLength> denoiseGain {};
    std::array<float, curveLength> eqCurve {};

private:
    // Placeholder until the spectral stage lands: a pass-through queue.
    std::array<float, 8192> pending {};
    int pendingRead = 0;
    int pendingWrite = 0;
};
