#pragma once

#include "LoudnessTrack.h"

// Where a stream's level steps and stays: a recording resumed at another
// gain, a second speaker nearer the microphone. Found by comparing the gated
// loudness of the stretch before each point with that of the stretch after.
namespace LevelSteps
{
// Sample positions, in order, at which the loudness of the `windowSeconds`
// after differs from that of the `windowSeconds` before by at least
// `thresholdLu`; of nearby candidates only the largest step counts, so steps
// are at least a window apart and a window from either end.
std::vector<juce::int64> find (const LoudnessTrack& track, double sampleRate, double windowSeconds, double thresholdLu);

// Steps smaller than this are left to the automatic level, which follows
// them within seconds; larger ones take it most of a minute.
inline constexpr double thresholdLu = 3.0;
// Long enough for the gated loudness of speech to settle.
inline constexpr double windowSeconds = 5.0;
} // namespace LevelSteps
