/*
 * Gives layer builders typed reads of a layer's JSON config. Each accessor looks the key up with
 * find. It returns the fallback when the key is absent or null and a fallback was given; otherwise
 * it checks the JSON type, and for integers the range, before converting. Any mismatch goes
 * through fail, which throws ModelLoadError naming the layer, its class and the key.
 */
#include "spectral/model/LayerConfig.h"

#include "spectral/model/ModelLoadError.h"
#include <cstdint>
#include <nlohmann/json.hpp>

namespace nn
{

using nlohmann::json;

namespace
{
// Sizes in a layer config (units, filters, kernel sizes) stay far below this;
// the bound keeps every product of them inside int arithmetic.
constexpr std::int64_t maxConfigInteger = 1 << 16;

// Unsigned JSON integers are compared as uint64, because get<int64_t> cannot hold the largest of
// them. Signed ones are bounded on both sides, so only -65536 to 65536 pass.
bool inRange (const json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t (maxConfigInteger);
    const auto number = value.get<std::int64_t>();
    return number >= -maxConfigInteger && number <= maxConfigInteger;
}
} // namespace

void fail (const LayerDescription& layer, const std::string& problem)
{
    throw ModelLoadError ("layer '" + layer.name + "' (" + layer.className + "): " + problem);
}

const json* LayerConfig::find (const char* key) const
{
    const auto it = layer.config.find (key);
    // A JSON null counts as missing, so an explicit null takes the fallback exactly as an absent
    // key does.
    return it == layer.config.end() || it->is_null() ? nullptr : &*it;
}

int LayerConfig::integer (const char* key, std::optional<int> fallback) const
{
    const json* value = find (key);
    // The fallback only covers a missing key. A present value of the wrong type fails rather than
    // falling back.
    if (value == nullptr && fallback)
        return *fallback;
    // The range check runs before get<int>, so the conversion always fits in int.
    if (value == nullptr || ! value->is_number_integer() || ! inRange (*value))
        fail (layer, std::string ("config '") + key + "' must be an integer of at most " + std::to_string (maxConfigInteger));
    return value->get<int>();
}

bool LayerConfig::flag (const char* key, std::optional<bool> fallback) const
{
    const json* value = find (key);
    if (value == nullptr && fallback)
        return *fallback;
    if (value == nullptr || ! value->is_boolean())
        fail (layer, std::string ("config '") + key + "' must be true or false");
    return value->get<bool>();
}

float LayerConfig::number (const char* key, float fallback) const
{
    const json* value = find (key);
    // This accessor always has a fallback, so the key is never required. Integer and floating JSON
    // numbers are both accepted.
    if (value == nullptr)
        return fallback;
    if (! value->is_number())
        fail (layer, std::string ("config '") + key + "' must be a number");
    return value->get<float>();
}

std::string LayerConfig::text (const char* key, std::optional<std::string> fallback) const
{
    const json* value = find (key);
    if (value == nullptr && fallback)
        return *fallback;
    if (value == nullptr || ! value->is_string())
        fail (layer, std::string ("config '") + key + "' must be a string");
    return value->get<std::string>();
}

Activation LayerConfig::activation (const char* key, std::optional<std::string> fallback) const
{
    // The name is read under text's rules first. A missing key without a fallback therefore fails
    // as a string error before any name lookup.
    const std::string name = text (key, std::move (fallback));
    const auto activation = activationFromName (name);
    if (! activation)
        fail (layer, "unsupported activation '" + name + "' in '" + key + "'");
    return *activation;
}

std::vector<int> LayerConfig::integers (const char* key, size_t count, std::optional<int> fallback) const
{
    const json* value = find (key);
    if (value == nullptr && fallback)
        return std::vector<int> (count, *fallback);
    // A single number is broadcast, so kernel_size 3 with count 2 gives {3, 3}. A number out of
    // range does not return here and fails below as not being count integers.
    if (value != nullptr && value->is_number_integer() && inRange (*value))
        return std::vector<int> (count, value->get<int>());
    if (value == nullptr || ! value->is_array() || value->size() != count)
        fail (layer, std::string ("config '") + key + "' must be " + std::to_string (count) + " integers");

    std::vector<int> result;
    for (const auto& item : *value)
    {
        if (! item.is_number_integer() || ! inRange (item))
            fail (layer, std::string ("config '") + key + "' must hold integers of at most " + std::to_string (maxConfigInteger));
        result.push_back (item.get<int>());
    }
    return result;
}

void LayerConfig::requireLastAxis (int inputRank) const
{
    const json* value = find ("axis");
    if (value == nullptr)
        return; // Keras' default is the last axis
    // A one-item list is unwrapped, so [-1] and -1 are treated alike. For an input of rank 2, both
    // 2 and -1 pass.
    const json* axis = value->is_array() && value->size() == 1 ? &value->front() : value;
    if (! axis->is_number_integer() || (axis->get<int>() != -1 && axis->get<int>() != inputRank))
        fail (layer, "only the last axis is supported, config 'axis' is " + value->dump());
}

void LayerConfig::requireChannelsLast() const
{
    // A missing data_format reads as channels_last, so only an explicit other value fails.
    const std::string format = text ("data_format", std::string ("channels_last"));
    if (format != "channels_last")
        fail (layer, "data_format '" + format + "' is not supported, only channels_last");
}

} // namespace nn
