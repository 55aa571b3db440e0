#pragma once

#include "Ebur128Meter.h"

#include <optional>
#include <vector>

// A stream's loudness over time as BS.1770 sees it: the loudness of a
// 400 ms block every 100 ms (libebur128's momentary loudness), from which
// the gated loudness of any stretch follows as BS.1770 gates a programme.
class LoudnessTrack
{
public:
    LoudnessTrack (int numChannels, double sampleRate);
    ~LoudnessTrack();

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Block i is the 400 ms that end at sample (i + 1) * hopSamples().
    int hopSamples() const noexcept { return hop; }
    int numBlocks() const noexcept { return (int) blockLoudness.size(); }
    // The blocks lying wholly within samples [start, end).
    std::pair<int, int> blocksWithin (juce::int64 start, juce::int64 end) const noexcept;

    // Gated loudness in LUFS of blocks [first, end): the absolute gate at
    // -70 LUFS, then the relative one 10 LU below the mean of the rest.
    // Empty when no block passes.
    std::optional<double> loudnessOf (int first, int end) const;

private:
    Ebur128Meter meter;
    int hop;
    int samplesIntoHop = 0;
    std::vector<double> blockLoudness; // LUFS; -inf for silence
};
