#pragma once

#include <array>

// The 128 band features both networks see: natural-log band magnitudes of
// bins 0..393 (1, 2, 4 then 8 bins per band, averaged), clamped to -13..0.
namespace BandFeatures
{
inline constexpr int numBands = 128;
inline constexpr int numInputBins = 394;
inline constexpr float floorValue = -13.0f;

using Row = std::array<float, numBands>;

// Fills the row from magnitudes[0..393]; returns how many bands sit at the floor.
int compute (const float* magnitudes, Row& features) noexcept;
} // namespace BandFeatures
