#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

// The two shipped architectures, layer for layer, with random weights, so the
// runtime's shapes, counts and allocation behaviour can be checked at full
// size without the shipped files.
nlohmann::json noiseReductionReplica (std::uint32_t seed);
nlohmann::json equalisationReplica (std::uint32_t seed);
