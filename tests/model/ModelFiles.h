#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// Reads a file below the source tree; nullopt when it does not exist.
inline std::optional<std::string> readSourceFile (const std::string& relativePath)
{
    std::ifstream stream (std::string (VB_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    if (! stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}
