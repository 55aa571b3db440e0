#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace nn
{

// Reads one stored weight array: either a JSON array of strings that, joined,
// are standard base64 (with '=' padding) of little-endian float32 values, or a
// JSON array of plain numbers. Throws ModelLoadError naming `what` otherwise.
std::vector<float> decodeFloatArray (const nlohmann::json& array, const std::string& what);

} // namespace nn
