#pragma once

#include "spectral/model/Operation.h"
#include "spectral/model/TensorShape.h"
#include <cstddef>
#include <deque>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace nn
{

// Load-time plumbing between the graph walk and the layer classes: the JSON
// stays here, the layers get plain sizes, weights and buffer addresses.

struct TensorRef
{
    float* data = nullptr;
    TensorShape shape;
};

// Upper bound on one tensor (64 MB), far above the shipped networks' largest,
// so that a corrupt shape fails to load instead of exhausting memory.
constexpr int maxTensorFloats = 1 << 24;

// Hands out tensor storage that keeps its address for the model's lifetime.
class TensorArena
{
public:
    explicit TensorArena (std::deque<std::vector<float>>& storage) : storage (storage) {}
    // Throws ModelLoadError for an empty or oversized shape.
    TensorRef allocate (TensorShape shape);

private:
    std::deque<std::vector<float>>& storage;
};

// One layer's entry in trainable_params; counts every float it hands out.
class LayerWeights
{
public:
    LayerWeights (const nlohmann::json* arrays, std::string layerName, std::size_t& parameterCounter);

    bool has (const std::string& arrayName) const;

    // Decodes an array and checks it holds expectedCount floats; `layout`
    // describes the expected shape for the error message ("120 x 24").
    std::vector<float> take (const std::string& arrayName, std::size_t expectedCount, const std::string& layout);

private:
    const nlohmann::json* arrays;
    std::string layerName;
    std::size_t& parameterCounter;
};

struct LayerDescription
{
    std::string name;
    std::string className;
    const nlohmann::json& config;
    std::vector<TensorRef> inputs; // in the order of the layer's inbound connections
};

struct BuiltLayer
{
    std::unique_ptr<Operation> operation; // null for layers that only relabel a shape
    std::vector<TensorRef> outputs;       // by tensor index
};

// InputLayer or a class buildLayer accepts.
bool isSupportedLayerClass (const std::string& className);

// Builds any supported layer except InputLayer; throws ModelLoadError naming
// the layer for an unsupported class or option, or mismatched shapes.
BuiltLayer buildLayer (const LayerDescription& layer, LayerWeights& weights, TensorArena& arena);

} // namespace nn
