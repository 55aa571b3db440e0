#pragma once

#include "ProcessorStream.h"
#include "processor/VocalixAudioProcessor.h"
#include <optional>
#include <vector>

// The automatic level is a slow real-time controller: started from an
// arbitrary gain it needs ten seconds or more to reach the target, which on a
// short file means the whole file misses it, and after a step of the file's
// level by several dB it needs most of a minute again. Offline we know the
// file in advance, so we measure it first and start the controller where the
// file needs it, and again where the file's level steps; the processor runs
// exactly as in a host, only the controller's starting states differ.
namespace LevelPriming
{
// True when the settings have the automatic level setting the gain.
bool automaticLevelInUse (VocalixAudioProcessor& processor);

// The output loudness the automatic level aims at, in LUFS as a BS.1770
// meter measures the whole file (for a stereo file both channels together).
double fileTargetLufs (VocalixAudioProcessor& processor);

// From this input sample on, the controller starts afresh at this gain (dB).
struct Restart
{
    juce::int64 position = 0;
    float gainDb = 0.0f;
};

struct Plan
{
    std::optional<float> startGainDb; // empty when the file holds nothing loud enough to measure
    std::vector<Restart> restarts;    // where the level steps, in order
};

// Measures the file with a processor of the same settings at a fixed gain
// (the stages before the gain do not depend on it): once over the whole
// file at a gain low enough to leave the limiter idle, for the level over
// time and where it steps; then over the opening up to the first step, each
// time closer, for the starting gain that puts the opening on the target
// with the limiter at work. Each later stretch starts at that gain plus the
// difference of its level from the opening's. The measuring processor is not
// fit for the real render afterwards: it carries the file's state.
Plan planFor (VocalixAudioProcessor& measuringProcessor, juce::AudioFormatReader& reader, juce::int64 fileLength,
              int blockSize, const std::atomic<bool>* interrupted);

// Seconds from the start of a file that the starting gain is fitted to; the
// controller follows the rest by itself, up to the next step.
inline constexpr double measuredSeconds = 30.0;
// The opening's measurement is repeated, each time closer, until the output
// lands this close to the target or the passes run out.
inline constexpr int maximumPasses = 3;
inline constexpr double closeEnoughLu = 0.25;
// The level map's output sits this far below the target, so that even a
// stretch some 10 dB louder than the rest stays clear of the limiter.
inline constexpr double mapHeadroomLu = 18.0;
} // namespace LevelPriming
