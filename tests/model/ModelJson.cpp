/*
 * Builds the JSON document of a small Keras-style functional model for the tests to parse, one
 * call at a time. input, layer, weights and output each append to the builder's layer list, its
 * input or output lists, its shapes or its parameter map, and each returns the builder so calls
 * can chain. document then assembles the architecture, the input shapes and the parameters in the
 * order the calls were made. Weights are stored either as plain numbers or as little-endian float
 * bytes in base64, split into chunks.
 */
#include "model/ModelJson.h"

#include <cstdint>
#include <cstring>

ModelJson& ModelJson::input (const std::string& name, const std::vector<int>& shape)
{
    // The batch dimension comes first as null; inputShapes below keeps the shape without it.
    json batchShape = json::array ({ nullptr });
    for (int d : shape)
        batchShape.push_back (d);

    layers.push_back ({ { "class_name", "InputLayer" }, { "name", name },
                        { "config", { { "batch_input_shape", batchShape }, { "dtype", "float32" }, { "name", name } } },
                        { "inbound_nodes", json::array() } });
    // Each entry is [name, node 0, tensor 0].
    inputLayers.push_back ({ name, 0, 0 });
    inputShapes.push_back (shape);
    return *this;
}

ModelJson& ModelJson::layer (const std::string& className, const std::string& name, json config,
                             const std::vector<std::pair<std::string, int>>& inbound)
{
    json connections = json::array();
    for (const auto& [source, tensor] : inbound)
        connections.push_back ({ source, 0, tensor, json::object() });

    // Sets the config's name to the layer's name, replacing any name already in config.
    config["name"] = name;
    layers.push_back ({ { "class_name", className }, { "name", name }, { "config", config },
                        { "inbound_nodes", json::array ({ connections }) } });
    return *this;
}

ModelJson& ModelJson::weights (const std::string& layerName, const std::string& arrayName,
                               const std::vector<float>& values, size_t chunkLength)
{
    // A later call with the same layer and array names replaces the earlier values.
    params[layerName][arrayName] = chunkLength == 0 ? json (values) : json (base64Chunks (values, chunkLength));
    return *this;
}

ModelJson& ModelJson::output (const std::string& layerName, int tensor)
{
    outputLayers.push_back ({ layerName, 0, tensor });
    return *this;
}

ModelJson::json ModelJson::document() const
{
    return { { "architecture", { { "class_name", "Functional" }, { "keras_version", "2.4.0" }, { "backend", "tensorflow" },
                                 { "config", { { "name", "test_model" }, { "layers", layers },
                                               { "input_layers", inputLayers }, { "output_layers", outputLayers } } } } },
             { "image_data_format", "channels_last" },
             { "input_shapes", inputShapes },
             { "trainable_params", params },
             { "hash", "0" } };
}

std::vector<std::string> ModelJson::base64Chunks (const std::vector<float>& values, size_t chunkLength)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    std::vector<std::uint8_t> bytes;
    for (float value : values)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, 4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (bits >> shift)); // little-endian
    }

    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t available = std::min<size_t> (3, bytes.size() - i);
        // Packs up to three bytes into 24 bits; any missing low bytes stay zero.
        std::uint32_t group = std::uint32_t (bytes[i]) << 16;
        if (available > 1) group |= std::uint32_t (bytes[i + 1]) << 8;
        if (available > 2) group |= bytes[i + 2];

        for (size_t k = 0; k < 4; ++k)
            text += k <= available ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }

    std::vector<std::string> chunks;
    for (size_t i = 0; i < text.size(); i += chunkLength)
        chunks.push_back (text.substr (i, chunkLength));
    // Empty input still yields one empty chunk.
    if (chunks.empty())
        chunks.push_back ("");
    return chunks;
}
