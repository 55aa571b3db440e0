/*
 * Defines the ID string of each host parameter in one place, so the layout, the raw value lookups
 * and the state restore all name the same parameters.
 */
#pragma once

// Parameter IDs: hosts and saved projects store these strings, never change them.
namespace ParameterIds
{
inline constexpr const char* denoisingAmount = "denoising_amount";
inline constexpr const char* eqAmount = "eq_amount";
inline constexpr const char* compressorAmount = "compressor_amount";
// The automatic gain is also published to this parameter, and its range bounds that gain.
inline constexpr const char* loudnessAmount = "loudness_amount";
inline constexpr const char* denoisingToggle = "denoising_toggle";
inline constexpr const char* eqToggle = "eq_toggle";
inline constexpr const char* compressorToggle = "compressor_toggle";
inline constexpr const char* loudnessToggle = "loudness_toggle";
inline constexpr const char* autolevelToggle = "autolevel_toggle";
// Stored as a float from 0 to 3 that loudnessTargetFor truncates to a table index.
inline constexpr const char* lufsTarget = "lufs_target";
inline constexpr const char* expertToggle = "expert_toggle";
inline constexpr const char* noiseExpert = "noise_expert";
inline constexpr const char* eqExpert = "eq_expert";
inline constexpr const char* compExpert = "comp_expert";
inline constexpr const char* loudnessExpert = "loudness_expert";
inline constexpr const char* bypass = "bypass";
// Read only in per-channel mode, where it decides whether both channel engines follow one shared
// mono analysis.
inline constexpr const char* linkChannels = "link_channels";
} // namespace ParameterIds
