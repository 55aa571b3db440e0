#include "spectral/FrameHistory.h"

#include <algorithm>
#include <cmath>

FrameHistory::FrameHistory (int numFramesToKeep, int numBinsPerFrame)
    : frames (std::max (0, numFramesToKeep)),
      bins (std::max (0, numBinsPerFrame)),
      magnitudes ((std::size_t) (channels * frames * bins), 0.0f),
      phases ((std::size_t) (channels * frames * bins), 0.0f)
{
}

bool FrameHistory::contains (int frame, int bin) const noexcept
{
    return channels > 0 && frame >= 0 && frame < frames && bin >= 0 && bin < bins;
}

std::size_t FrameHistory::offsetOf (int frame, int bin) const noexcept
{
    return (std::size_t) frame * (std::size_t) bins + (std::size_t) bin; // channel 0
}

void FrameHistory::push (const float* newMagnitudes, const float* newPhases) noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (frames == 0)
        return;

    const auto start = offsetOf (writeIndex, 0);
    std::copy (newMagnitudes, newMagnitudes + bins, magnitudes.begin() + (std::ptrdiff_t) start);
    std::copy (newPhases, newPhases + bins, phases.begin() + (std::ptrdiff_t) start);
    writeIndex = writeIndex + 1 == frames ? 0 : writeIndex + 1;
}

int FrameHistory::frameIndexBack (int k) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (frames < k || k < 1)
        return 0;

    // A write index of 0 means the newest frame sits in the last slot.
    const int newestPlusOne = writeIndex == 0 ? frames : writeIndex;
    return ((newestPlusOne - k) % frames + frames) % frames;
}

float FrameHistory::logMagnitude (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! contains (frame, bin))
        return logFloor;

    const float m = magnitudes[offsetOf (frame, bin)];
    if (m == 0.0f)
        return logFloor;

    const float logM = std::log (m);
    return std::isfinite (logM) ? logM : logFloor;
}

float FrameHistory::magnitude (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    return contains (frame, bin) ? magnitudes[offsetOf (frame, bin)] : 0.0f;
}

float FrameHistory::phase (int frame, int bin) const noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    return contains (frame, bin) ? phases[offsetOf (frame, bin)] : 0.0f;
}

void FrameHistory::clear() noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill (phases.begin(), phases.end(), 0.0f);
    writeIndex = 0;
}
