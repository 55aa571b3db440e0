/*
 * Tests StreamResampler's conversion of host-rate audio to a 48 kHz internal stream and back.
 * roundTrip calls prepare, then for each block internalSamplesFor, toInternal and toHost in that
 * order over one second of a sine. It then searches for the lag that best aligns output with
 * input. The tests compare that lag with roundTripDelay and check the per-block internal counts
 * against the exact running total.
 */
#include "engine/StreamResampler.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Round trip host → 48 kHz → host with nothing in between: returns the
// worst error against the input delayed by the best (fractional) lag.
struct RoundTrip { double worstError; double lag; };

RoundTrip roundTrip (int hostRate, int blockSize, double frequency)
{
    StreamResampler resampler;
    resampler.prepare (hostRate, 48000);
    // One internal buffer reused for every block; internalCount must never exceed its
    // maxChunkSamples length.
    std::vector<float> internal (maxChunkSamples);
    std::vector<float> out;
    const int total = hostRate; // one second
    for (int start = 0; start < total; start += blockSize)
    {
        std::vector<float> block ((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
            block[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * frequency * (start + i) / hostRate));
        // Asked again for each block because the count varies; the block goes to the internal rate
        // and straight back, in place.
        const int internalCount = resampler.internalSamplesFor (blockSize);
        resampler.toInternal (block.data(), blockSize, internal.data(), internalCount);
        resampler.toHost (internal.data(), internalCount, block.data(), blockSize);
        out.insert (out.end(), block.begin(), block.end());
    }

    auto worstErrorAt = [&] (double lag)
    {
        double worst = 0.0;
        // Skips the first 1000 samples, where the converter is still filling, and stops at sample
        // 30000.
        for (size_t i = 1000; i < std::min<size_t> (out.size(), 30000); ++i)
            worst = std::max (worst, std::abs (out[i] - 0.5 * std::sin (2.0 * M_PI * frequency * ((double) i - lag) / hostRate)));
        return worst;
    };
    RoundTrip best { 1e9, 0 };
    // A coarse search over integer lags 0 to 39, then a refinement in 0.01 steps within ±1 of the
    // best, so fractional delays are found.
    for (int lag = 0; lag < 40; ++lag)
        if (const double e = worstErrorAt (lag); e < best.worstError)
            best = { e, (double) lag };
    for (double lag = best.lag - 1.0; lag <= best.lag + 1.0; lag += 0.01)
        if (const double e = worstErrorAt (lag); e < best.worstError)
            best = { e, lag };
    return best;
}
} // namespace

// The conversion must be clean across block edges at every rate (no dropped
// or repeated samples) and add a small, fixed delay.
TEST (StreamResampler, RoundTripIsCleanWithAFixedDelay)
{
    struct Case { int rate; int blockSize; };
    // Rates above and below 48 kHz, with odd block sizes down to 1, so every kind of block edge is
    // exercised.
    const Case cases[] = { { 96000, 512 }, { 88200, 512 }, { 22050, 512 }, { 32000, 100 }, { 192000, 1 }, { 176400, 333 }, { 8000, 64 } };
    for (const auto& c : cases)
    {
        const auto result = roundTrip (c.rate, c.blockSize, 200.0);
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        EXPECT_LT (result.worstError, 5e-4);
        EXPECT_NEAR (result.lag, StreamResampler::roundTripDelay (c.rate, 48000), 0.02);
    }
}

TEST (StreamResampler, InternalLengthFollowsTheExactRunningTotal)
{
    StreamResampler resampler;
    resampler.prepare (88200, 48000);
    std::vector<float> host (512), internal (maxChunkSamples);
    long long produced = 0;
    for (int block = 1; block <= 1000; ++block)
    {
        const int count = resampler.internalSamplesFor (512);
        // 512 × 48000 / 88200 ≈ 278.6, so each block gets either 278 or 279 samples.
        EXPECT_TRUE (count == 278 || count == 279) << count;
        resampler.toInternal (host.data(), 512, internal.data(), count);
        resampler.toHost (internal.data(), count, host.data(), 512);
        produced += count;
        // The total must equal the truncated exact product after every block: 278 after block 1
        // and 557 after block 2 (557.28), so rounding errors never build up.
        ASSERT_EQ (produced, (long long) block * 512 * 48000 / 88200);
    }
}
