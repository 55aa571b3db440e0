/*
 * Converts one stream between the host rate and the internal rate. Each direction is a Side
 * holding an interpolator and a FIFO, and toInternal and toHost push a block into that FIFO and
 * pull the requested count out of it. hostSamplesSeen is advanced only by toInternal and drives
 * internalSamplesFor. prepare sets both rates and resets both sides, so it comes before any
 * processing.
 */
#include "engine/StreamResampler.h"

#include <algorithm>
#include <cstring>

void StreamResampler::Side::reset() noexcept
{
    interpolator.reset();
    fifo.fill (0.0f);
    // Each FIFO starts with primingSamples zeros, which give the interpolator slack before the
    // first block arrives.
    fifoCount = primingSamples;
}

void StreamResampler::Side::produce (double speedRatio, const float* in, int inCount, float* out, int outCount) noexcept
{
    const int room = (int) fifo.size() - fifoCount;
    // Input beyond the FIFO's free room is dropped rather than written past the array.
    inCount = std::min (inCount, room);
    std::memcpy (fifo.data() + fifoCount, in, sizeof (float) * (size_t) inCount);
    fifoCount += inCount;

    // With wrapAround 0 the interpolator would feed zeros past the FIFO's end;
    // the running-total block sizes and the priming keep that from happening.
    const int used = std::min (fifoCount, interpolator.process (speedRatio, fifo.data(), out, outCount, fifoCount, 0));

    // The consumed samples are shifted out, so the unread remainder starts at index 0 for the next
    // call.
    fifoCount -= used;
    std::memmove (fifo.data(), fifo.data() + used, sizeof (float) * (size_t) fifoCount);
}

void StreamResampler::prepare (int newHostRate, int newInternalRate) noexcept
{
    hostRate = std::max (1, newHostRate);
    internalRate = std::max (1, newInternalRate);
    reset();
}

void StreamResampler::reset() noexcept
{
    resetInput();
    output.reset();
}

void StreamResampler::resetInput() noexcept
{
    input.reset();
    hostSamplesSeen = 0;
}

int StreamResampler::internalSamplesFor (int hostSamples) const noexcept
{
    // Integer running totals: with a 44.1 kHz host and 48 kHz inside, 441 host samples from the
    // start give 480 − 0 = 480, and remainders carry into later blocks instead of being lost in
    // each one.
    const auto before = hostSamplesSeen * internalRate / hostRate;
    const auto after = (hostSamplesSeen + hostSamples) * internalRate / hostRate;
    return (int) (after - before);
}

int StreamResampler::maxHostChunk() const noexcept
{
    // Two internal samples are held in reserve. The clamp keeps the result at least 1, so callers
    // always make progress, and at most four times maxChunkSamples, the FIFO array's size.
    const auto limit = (std::int64_t) (maxChunkSamples - 2) * hostRate / internalRate;
    return (int) std::clamp<std::int64_t> (limit, 1, maxChunkSamples * 4);
}

void StreamResampler::toInternal (const float* host, int hostCount, float* internal, int internalCount) noexcept
{
    input.produce ((double) hostRate / (double) internalRate, host, hostCount, internal, internalCount);
    // Counted after the block, so the next internalSamplesFor starts from this block's end.
    hostSamplesSeen += hostCount;
}

void StreamResampler::toHost (const float* internal, int internalCount, float* host, int hostCount) noexcept
{
    output.produce ((double) internalRate / (double) hostRate, internal, internalCount, host, hostCount);
}
