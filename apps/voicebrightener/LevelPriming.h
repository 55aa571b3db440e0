#pragma once

#include "ProcessorStream.h"
#include "processor/VocalixAudioProcessor.h"
#include <optional>

// The automatic level is a slow real-time controller: started from an
// arbitrary gain it needs ten seconds or more to reach the target, which on a
// short file means the whole file misses it. Offline we know the file in
// advance, so we measure it first and start the controller where the file
// needs it; the processor runs exactly as in a host, only its starting state
// differs.
namespace LevelPriming
{
// True when the settings have the automatic level setting the gain.
bool automaticLevelInUse (VocalixAudioProcessor& processor);

// The output loudness the automatic level aims at, in LUFS as a BS.1770
// meter measures the whole file (for a stereo file both channels together).
double fileTargetLufs (VocalixAudioProcessor& processor);

// The automatic level's starting gain in dB for this file, found by running
// a processor with the same settings over the file's opening at a fixed gain
// (the stages before the gain do not depend on it) and correcting that gain
// by the error the output shows. Empty when the file holds nothing loud
// enough to measure. The measuring processor is not fit for the real render
// afterwards: it carries the opening's state.
std::optional<float> findStartingGain (VocalixAudioProcessor& measuringProcessor, juce::AudioFormatReader& reader,
                                       juce::int64 fileLength, int blockSize, const std::atomic<bool>* interrupted);

// Seconds from the start of a file that the measurement covers; the
// controller follows the rest by itself.
inline constexpr double measuredSeconds = 30.0;
// The measurement is repeated, each time closer, until the output lands this
// close to the target or the passes run out.
inline constexpr int maximumPasses = 3;
inline constexpr double closeEnoughLu = 0.25;
} // namespace LevelPriming
