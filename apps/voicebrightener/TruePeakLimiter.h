#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <vector>

// Holds a stream's true peak (the peak between samples, as a BS.1770 meter
// finds it by 4x oversampling) at or below a ceiling. A look-ahead limiter:
// the gain needed for every inter-sample peak is known before the peak
// arrives, held, and reached by a ramp over the look-ahead, so the gain
// never jumps and the signal is untouched wherever it stays below the
// ceiling. One gain for all channels keeps the stereo image. Offline use:
// it delays the stream by latencySamples().
class TruePeakLimiter
{
public:
    TruePeakLimiter (int numChannels, double sampleRate, double ceilingDb);

    int latencySamples() const noexcept { return halfTaps + lookAhead - 1; }

    // Limits `count` samples from `offset` in place; what comes out is the
    // input of latencySamples() earlier (silence at first).
    void process (juce::AudioBuffer<float>& block, int offset, int count) noexcept;

private:
    static constexpr int halfTaps = 16;  // input samples each side of an interpolated point
    static constexpr int phases = 4;     // points per sample period, as BS.1770 oversamples
    static constexpr int historyLength = 2 * halfTaps;

    float peakOfNewestSegment() const noexcept;
    float processFrame (float peakGain) noexcept;

    int channels;
    int lookAhead;           // samples over which the gain ramps down
    float ceiling;           // linear, a little under the requested ceiling
    float releaseCoefficient;
    std::array<std::array<float, historyLength>, phases - 1> interpolation {};

    std::vector<std::vector<float>> history; // per channel, doubled ring of historyLength
    int historyPosition = 0;
    std::vector<std::vector<float>> delay;   // per channel ring of latency + 1
    int delayPosition = 0;

    float previousRequired = 1.0f;
    std::vector<float> requiredRing; // gains the peaks require, last lookAhead
    std::vector<float> releasedRing; // held and released gains, last lookAhead
    int ringPosition = 0;
    float released = 1.0f;
    double releasedSum = 0.0;
};
