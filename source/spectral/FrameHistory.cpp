/*
 * Keeps a fixed ring of spectral frames in two flat vectors laid out frame by frame with one
 * channel. push writes a whole frame into the slot at writeIndex and advances it, and
 * frameIndexBack turns "k frames back" into a slot index. Every public method holds the mutex for
 * its whole body; contains and offsetOf take no lock and are called only inside those bodies.
 * Reads outside the ring return the floor, zero or zero-phase values instead of failing.
 */
#include "spectral/FrameHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Negative counts become 0. The vector sizes read channels, frames and bins, which are declared
// before the vectors and so are already set.
template <typename Phase>
BasicFrameHistory<Phase>::BasicFrameHistory (int numFramesToKeep, int numBinsPerFrame)
    : frames (std::max (0, numFramesToKeep)),
      bins (std::max (0, numBinsPerFrame)),
      magnitudes ((std::size_t) (channels * frames * bins), 0.0f),
      phases ((std::size_t) (channels * frames * bins), zeroPhase<Phase>)
{
}

template <typename Phase>
bool BasicFrameHistory<Phase>::contains (int frame, int bin) const noexcept
{
    return channels > 0 && frame >= 0 && frame < frames && bin >= 0 && bin < bins;
}

template <typename Phase>
std::size_t BasicFrameHistory<Phase>::offsetOf (int frame, int bin) const noexcept
{
    // Example with 128 bins: frame 1, bin 5 sits at 1 * 128 + 5 = 133.
    return (std::size_t) frame * (std::size_t) bins + (std::size_t) bin; // channel 0
}

template <typename Phase>
void BasicFrameHistory<Phase>::push (const float* newMagnitudes, const Phase* newPhases) noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    // With no frames there is no slot to write. Otherwise the caller must supply numBins() values
    // in each array.
    if (frames == 0)
        return;

    const auto start = offsetOf (writeIndex, 0);
    std::copy (newMagnitudes, newMagnitudes + bins, magnitudes.begin() + (std::ptrdiff_t) start);
    std::copy (newPhases, newPhases + bins, phases.begin() + (std::ptrdiff_t) start);
    // With 2 frames the index cycles 0, 1, 0, so each push overwrites the oldest slot.
    writeIndex = writeIndex + 1 == frames ? 0 : writeIndex + 1;
}

template <typename Phase>
int BasicFrameHistory<Phase>::frameIndexBack (int k) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Any k outside 1..frames gives slot 0.
    if (frames < k || k < 1)
        return 0;

    // A write index of 0 means the newest frame sits in the last slot.
    const int newestPlusOne = writeIndex == 0 ? frames : writeIndex;
    // The outer modulo is needed because C++ % keeps the sign of a negative left side. Example
    // with frames 2 and writeIndex 1: k = 1 gives 0, and k = 2 gives ((1 - 2) % 2 + 2) % 2 = 1.
    return ((newestPlusOne - k) % frames + frames) % frames;
}

// A negative m gives NaN and +inf gives inf, so both return logFloor. A tiny positive m returns
// its own finite log, which can lie below logFloor.
float FrameMagnitudeFloor::logOf (float m) noexcept
{
    if (m == 0.0f)
        return logFloor;

    const float logM = std::log (m);
    return std::isfinite (logM) ? logM : logFloor;
}

bool FrameMagnitudeFloor::isAtFloor (float m) noexcept
{
    // ln m <= -20 where m <= e^-20. Beyond a margin of 1e-5 (five float steps
    // of ln m near -20) the logarithm cannot land on the other side, so only
    // magnitudes inside it, and NaN, take the logarithm.
    if (m > floorMagnitude * 1.00001f)
        return ! (m <= std::numeric_limits<float>::max()); // +inf has no finite logarithm
    if (m < floorMagnitude * 0.99999f)
        return true; // zero and negative values included
    // NaN fails both comparisons above and reaches this line, where logOf returns logFloor, so NaN
    // counts as at the floor.
    return logOf (m) <= logFloor;
}

template <typename Phase>
float BasicFrameHistory<Phase>::logMagnitude (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    return contains (frame, bin) ? logOf (magnitudes[offsetOf (frame, bin)]) : logFloor;
}

template <typename Phase>
float BasicFrameHistory<Phase>::magnitude (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    return contains (frame, bin) ? magnitudes[offsetOf (frame, bin)] : 0.0f;
}

template <typename Phase>
Phase BasicFrameHistory<Phase>::phase (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    return contains (frame, bin) ? phases[offsetOf (frame, bin)] : zeroPhase<Phase>;
}

template <typename Phase>
void BasicFrameHistory<Phase>::copyFrame (int frame, float* magnitudesOut, Phase* phasesOut) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Only the frame is tested. With zero bins contains fails, and the fills write nothing.
    if (! contains (frame, 0))
    {
        std::fill_n (magnitudesOut, bins, 0.0f);
        std::fill_n (phasesOut, bins, zeroPhase<Phase>);
        return;
    }
    std::copy_n (magnitudes.begin() + (std::ptrdiff_t) offsetOf (frame, 0), bins, magnitudesOut);
    std::copy_n (phases.begin() + (std::ptrdiff_t) offsetOf (frame, 0), bins, phasesOut);
}

template <typename Phase>
void BasicFrameHistory<Phase>::clear() noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill (phases.begin(), phases.end(), zeroPhase<Phase>);
    // After a clear the next push lands in slot 0.
    writeIndex = 0;
}

// These instantiations back the extern declarations, so the two phase types are compiled only
// here.
template class BasicFrameHistory<float>;
template class BasicFrameHistory<SpectralPhasor>;
