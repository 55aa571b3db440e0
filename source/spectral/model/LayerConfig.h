#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/LayerFactory.h"
#include <optional>
#include <string>
#include <vector>

namespace nn
{

// Throws ModelLoadError "layer 'name' (Class): problem".
[[noreturn]] void fail (const LayerDescription& layer, const std::string& problem);

// Typed, checked access to a layer's config. Every failure names the layer
// and the key. Keras writes tuples as lists, so an integer option may be a
// list or a single number.
class LayerConfig
{
public:
    explicit LayerConfig (const LayerDescription& layer) : layer (layer) {}

    // Null for a missing key or a JSON null.
    const nlohmann::json* find (const char* key) const;

    // Without a fallback the key is required.
    int integer (const char* key, std::optional<int> fallback = std::nullopt) const;
    bool flag (const char* key, std::optional<bool> fallback = std::nullopt) const;
    float number (const char* key, float fallback) const;
    std::string text (const char* key, std::optional<std::string> fallback = std::nullopt) const;
    Activation activation (const char* key, std::optional<std::string> fallback = std::nullopt) const;

    // `count` integers, given as a list or as one number meaning all of them.
    std::vector<int> integers (const char* key, size_t count, std::optional<int> fallback = std::nullopt) const;

    // Only the last axis is supported; Keras counts the batch axis, so for an
    // input of rank r the last axis is r or -1 (possibly as a one-item list).
    void requireLastAxis (int inputRank) const;

    void requireChannelsLast() const;

private:
    const LayerDescription& layer;
};

} // namespace nn
