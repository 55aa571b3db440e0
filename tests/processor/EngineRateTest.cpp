#include "ProcessorFixture.h"

#include <cmath>

// At 44.1 and 48 kHz the chain runs on the host samples; elsewhere it runs at
// 48 kHz on converted samples and hands the host its own block length back.
TEST (EngineRates, InternalSamplesPerHostBlock)
{
    struct Case { double rate; int blockSize; int blocks; long long expectedInternal; };
    const Case cases[] = {
        { 48000, 512, 4, 4 * 512 },
        { 44100, 441, 4, 4 * 441 },
        { 96000, 512, 4, 4 * 256 },
        { 192000, 512, 4, 4 * 128 },
        { 32000, 512, 4, 4 * 768 },
        { 88200, 512, 100, 100LL * 512 * 48000 / 88200 },  // exact running total: 27863
        { 22050, 512, 10, 10LL * 512 * 48000 / 22050 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        ProcessorFixture fixture;
        fixture.set ("loudness_toggle", 0.0f); // the counter only grows while the loudness stage is idle
        fixture.prepare (c.rate, c.blockSize);
        auto& engine = fixture.processor.monoEngine;
        for (int block = 0; block < c.blocks; ++block)
        {
            juce::AudioBuffer<float> buffer (1, c.blockSize);
            buffer.clear();
            fixture.process (buffer);
            EXPECT_EQ (buffer.getNumSamples(), c.blockSize);
        }
        EXPECT_EQ ((long long) engine.samplesSinceLevelUpdate, c.expectedInternal);
    }
}

// A sine through the converted path comes back as the same sine, with no
// block-edge glitches, at rates that are and are not multiples of 48 kHz.
TEST (EngineRates, ConvertedPathIsCleanAcrossBlocks)
{
    for (double rate : { 96000.0, 88200.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorFixture fixture;
        fixture.set ("bypass", 1.0f);
        fixture.prepare (rate, 500);
        const int latency = fixture.processor.getLatencySamples();
        const float frequency = 300.0f;
        std::vector<float> out;
        long long position = 0;
        while ((long long) out.size() < latency + (long long) rate)
        {
            juce::AudioBuffer<float> buffer (1, 500);
            for (int i = 0; i < 500; ++i)
                buffer.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) (position + i) / (float) rate));
            position += 500;
            fixture.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 500);
        }
        // Compare against the input delayed by the best (fractional) lag near
        // the reported latency.
        double bestError = 1e9;
        double bestLag = 0;
        for (double lag = latency - 20; lag <= latency + 20; lag += 0.05)
        {
            double error = 0.0;
            for (size_t i = (size_t) latency + 2000; i < (size_t) latency + 6000; ++i)
            {
                const double expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * ((double) i - lag) / rate);
                error = std::max (error, std::abs (out[i] - expected));
            }
            if (error < bestError) { bestError = error; bestLag = lag; }
        }
        EXPECT_LT (bestError, 2e-3) << "lag " << bestLag;
        EXPECT_NEAR (bestLag, latency, 0.5) << "the reported latency is the real delay, rounded";
    }
}
