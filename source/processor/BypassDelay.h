#pragma once

#include <vector>

// Delays a host-bypassed channel by the reported latency so bypassed and
// processed audio stay aligned. The ring survives everything but growth.
class BypassDelay
{
public:
    // 12483 samples is the latency at 192 kHz; one more slot holds the newest sample.
    static constexpr int defaultLength = 12484;

    BypassDelay() : ring (defaultLength, 0.0f) {}

    // Grows the ring when a latency does not fit (rates above 192 kHz). Never
    // called while audio runs: growing allocates.
    void ensureCapacityFor (int latencySamples)
    {
        if (latencySamples + 1 > (int) ring.size())
        {
            ring.assign ((size_t) latencySamples + 1, 0.0f);
            writePosition = 0;
        }
    }

    void process (float* samples, int count, int latencySamples) noexcept
    {
        const int length = (int) ring.size();
        for (int i = 0; i < count; ++i)
        {
            ring[(size_t) writePosition] = samples[i];
            writePosition = writePosition + 1 == length ? 0 : writePosition + 1;
            int readPosition = (writePosition - 1 - latencySamples) % length;
            if (readPosition < 0)
                readPosition += length;
            samples[i] = ring[(size_t) readPosition];
        }
    }

    int length() const noexcept { return (int) ring.size(); }

private:
    std::vector<float> ring;
    int writePosition = 0;
};
