#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// Builds small model files in the Keras 2 style functional format for tests.
// The base64 encoder here is written independently of the loader's decoder.
class ModelJson
{
public:
    using json = nlohmann::json;

    ModelJson& input (const std::string& name, const std::vector<int>& shape);

    // inbound: (layer, tensor index) connections in order.
    ModelJson& layer (const std::string& className, const std::string& name, json config,
                      const std::vector<std::pair<std::string, int>>& inbound);

    // Stored as base64 chunks of chunkLength characters, or as plain numbers
    // when chunkLength is 0.
    ModelJson& weights (const std::string& layerName, const std::string& arrayName,
                        const std::vector<float>& values, size_t chunkLength = 1024);

    ModelJson& output (const std::string& layerName, int tensor = 0);

    // The whole file; tests edit it to make malformed variants.
    json document() const;
    std::string text() const { return document().dump(); }

    static std::vector<std::string> base64Chunks (const std::vector<float>& values, size_t chunkLength);

private:
    json layers = json::array();
    json inputLayers = json::array(), outputLayers = json::array();
    json inputShapes = json::array();
    json params = json::object();
};
