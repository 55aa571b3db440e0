#pragma once

#include <mutex>
#include <vector>

// A ring of spectral frames (magnitude and phase per bin), used for the
// analysed and the resynthesised frames and for the networks' feature rows.
// Every operation takes the ring's own mutex for its duration; only the audio
// thread takes it, so it is never contended.
class FrameHistory
{
public:
    static constexpr float logFloor = -20.0f; // natural log returned for a zero or unusable magnitude

    // Allocates the whole ring; nothing allocates afterwards.
    FrameHistory (int numFramesToKeep, int numBinsPerFrame);

    // Copies one frame of numBins() magnitudes and phases into the slot at the
    // write index and advances it.
    void push (const float* magnitudes, const float* phases) noexcept;

    // Slot of the frame k pushes back: k = 1 is the newest, k = 2 the one before.
    // Wraps around the ring, so it names the oldest slots right after a clear.
    int frameIndexBack (int k) const noexcept;

    // ln of the stored magnitude, or logFloor for a zero, negative or
    // non-finite result and for a slot or bin outside the ring.
    float logMagnitude (int frame, int bin) const noexcept;

    // The stored values, or 0 outside the ring.
    float magnitude (int frame, int bin) const noexcept;
    float phase (int frame, int bin) const noexcept;

    // A whole frame's magnitudes and phases (numBins() each) under one lock,
    // or zeros for a slot outside the ring.
    void copyFrame (int frame, float* magnitudes, float* phases) const noexcept;

    // What logMagnitude returns for a stored magnitude m.
    static float logOf (float magnitude) noexcept;
    // logOf (m) <= logFloor, deciding without a logarithm away from e^-20.
    static bool isAtFloor (float magnitude) noexcept;

    // Every stored value to zero and the write index to 0.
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
    std::vector<float> phases;     // [channel][frame][bin]
};
