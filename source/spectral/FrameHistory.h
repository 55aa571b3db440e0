#pragma once

#include "spectral/SpectralPhasor.h"

#include <mutex>
#include <vector>

// The log-magnitude floor shared by every frame ring, and the tests against it.
struct FrameMagnitudeFloor
{
    static constexpr float logFloor = -20.0f; // natural log returned for a zero or unusable magnitude
    static constexpr float floorMagnitude = 2.0611536e-9f; // e^logFloor

    // What logMagnitude returns for a stored magnitude m.
    static float logOf (float magnitude) noexcept;
    // logOf (m) <= logFloor, deciding without a logarithm away from e^-20.
    static bool isAtFloor (float magnitude) noexcept;
};

// The phase of an empty bin: angle 0, as a float in radians or as the unit
// phasor (1, 0).
template <typename Phase>
inline constexpr Phase zeroPhase {};

template <>
inline constexpr SpectralPhasor zeroPhase<SpectralPhasor> { 1.0f, 0.0f };

// A ring of spectral frames (magnitude and phase per bin), used for the
// analysed and the resynthesised frames and for the networks' feature rows.
// Every operation takes the ring's own mutex for its duration; only the audio
// thread takes it, so it is never contended.
template <typename Phase>
class BasicFrameHistory : public FrameMagnitudeFloor
{
public:
    // Allocates the whole ring; nothing allocates afterwards.
    BasicFrameHistory (int numFramesToKeep, int numBinsPerFrame);

    // Copies one frame of numBins() magnitudes and phases into the slot at the
    // write index and advances it.
    void push (const float* magnitudes, const Phase* phases) noexcept;

    // Slot of the frame k pushes back: k = 1 is the newest, k = 2 the one before.
    // Wraps around the ring, so it names the oldest slots right after a clear.
    int frameIndexBack (int k) const noexcept;

    // ln of the stored magnitude, or logFloor for a zero, negative or
    // non-finite result and for a slot or bin outside the ring.
    float logMagnitude (int frame, int bin) const noexcept;

    // The stored values; outside the ring a magnitude of 0 and the zero phase.
    float magnitude (int frame, int bin) const noexcept;
    Phase phase (int frame, int bin) const noexcept;

    // A whole frame's magnitudes and phases (numBins() each) under one lock,
    // or zeros and zero phases for a slot outside the ring.
    void copyFrame (int frame, float* magnitudes, Phase* phases) const noexcept;

    // Every magnitude to zero, every phase to the zero phase and the write index to 0.
    void clear() noexcept;

    int numFrames() const noexcept { return frames; }
    int numBins() const noexcept    { return bins; }

private:
    bool contains (int frame, int bin) const noexcept;
    std::size_t offsetOf (int frame, int bin) const noexcept;

    mutable std::mutex mutex;
    const int frames;
    const int channels = 1;
    const int bins;
    int writeIndex = 0;
    std::vector<float> magnitudes; // [channel][frame][bin]
    std::vector<Phase> phases;     // [channel][frame][bin]
};

using FrameHistory = BasicFrameHistory<float>;
using SpectralFrameHistory = BasicFrameHistory<SpectralPhasor>;

extern template class BasicFrameHistory<float>;
extern template class BasicFrameHistory<SpectralPhasor>;
