#pragma once

#include "spectral/model/Operation.h"
#include "spectral/model/TensorShape.h"
#include "spectral/model/kernels/KernelSet.h"
#include <algorithm>
#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nn
{

// Load-time plumbing between the graph walk and the layer classes: the JSON
// stays here, the layers get plain sizes, weights and buffer addresses.

struct TensorRef
{
    int offset = 0; // in the instance's workspace
    TensorShape shape;
};

// Upper bound on one tensor (64 MB), far above the shipped networks' largest,
// so that a corrupt shape fails to load instead of exhausting memory.
constexpr int maxTensorFloats = 1 << 24;

// Lays out one instance's workspace: every tensor and scratch buffer gets an
// offset, aligned for vector loads; instances allocate the total once.
class WorkspacePlan
{
public:
    // Throws ModelLoadError for an empty or oversized shape.
    TensorRef allocate (TensorShape shape);
    int scratch (int floats);
    void requireIndices (int count) { indexCount = std::max (indexCount, count); }

    int floatCount() const noexcept { return floats; }
    int indexScratchCount() const noexcept { return indexCount; }

private:
    int floats = 0, indexCount = 0;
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
    // Conv1D only: its input is inputs[0] up-sampled by this factor, and
    // inputs[0].offset holds the source before up-sampling.
    int upSampledInput = 1;
    // Dense, or a convolution with 'valid' padding: a batch normalisation (per
    // channel, the input's last axis) that the layer folds into its weights,
    // reading the normalisation's input instead.
    struct Normalisation
    {
        std::vector<float> mean, scale, beta; // y = (x - mean) * scale + beta
    };
    std::optional<Normalisation> foldedNormalisation {};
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
BuiltLayer buildLayer (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan,
                       const KernelSet& kernels);

// The repeat factor of an UpSampling1D layer, checked against its input.
int upSamplingFactor (const LayerDescription& layer);

// A BatchNormalization layer's checked values, for folding into the Dense or
// convolution that reads it.
LayerDescription::Normalisation readNormalisation (const LayerDescription& layer, LayerWeights& weights);

// Per channel, the input the normalisation maps to zero: what a folded 'same'
// convolution pads its raw input with, so that the border it sees after the
// normalisation is zero. Exists when every scale is nonzero and each value is
// a finite float.
bool hasZeroPreimage (const LayerDescription::Normalisation& normalisation);
std::vector<float> zeroPreimage (const LayerDescription::Normalisation& normalisation);

} // namespace nn
