#pragma once

#include "spectral/model/ModelLoadError.h"
#include "spectral/model/TensorShape.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nn
{

class Operation;
struct KernelSet;
struct Workspace;
struct WeightRange;

// A network read from a model file in the frugally-deep JSON format (Keras 2
// style functional graph, channels last), split in two:
//
// ModelDefinition: what Model::parse makes of the file, once: the checked
// graph, the weights in the layouts the chosen kernels stream, and the plan of
// one instance's working memory. It never changes after parsing, so any number
// of instances on any threads share it (through shared_ptr<const>).
//
// Model: one runnable instance over a definition, with its own workspace.
// predict() allocates nothing, takes no lock and throws nothing; one instance
// must not be run from two threads at once. Recurrent layers keep no state
// between calls: states are ordinary inputs and outputs.
//
// Parsing throws ModelLoadError (a std::runtime_error) for anything the
// runtime cannot run exactly: unsupported layer types or options, Keras 3
// style nodes, bad base64, weights of the wrong size, shape mismatches.
class ModelDefinition
{
public:
    ~ModelDefinition();
    ModelDefinition (const ModelDefinition&) = delete;
    ModelDefinition& operator= (const ModelDefinition&) = delete;

    // The functional model's name ("functional_1", "model_2", ...).
    const std::string& name() const noexcept { return modelName; }

    // In the order of the file's input_layers / output_layers.
    const std::vector<TensorShape>& inputShapes() const noexcept { return inputShapeList; }
    const std::vector<TensorShape>& outputShapes() const noexcept { return outputShapeList; }

    // Input layer names; output names are "layer" or "layer:tensor" for a
    // tensor other than 0 (a GRU's state is "GRU1:1").
    const std::vector<std::string>& inputNames() const noexcept { return inputNameList; }
    const std::vector<std::string>& outputNames() const noexcept { return outputNameList; }

    // Floats read from trainable_params (including TimeDistributed's two
    // rank values, which the format stores as weights).
    std::size_t parameterCount() const noexcept { return parameters; }

    // The instruction-set level the weights were laid out for.
    const KernelSet& kernels() const noexcept { return *kernelSet; }

private:
    ModelDefinition();
    friend class ModelBuilder;
    friend class Model;

    std::string modelName;
    std::vector<TensorShape> inputShapeList, outputShapeList;
    std::vector<std::string> inputNameList, outputNameList;
    std::size_t parameters = 0;
    const KernelSet* kernelSet = nullptr;

    std::vector<std::unique_ptr<const Operation>> operations; // in evaluation order
    std::vector<WeightRange> weightRanges;                    // what the operations stream
    std::size_t weightFloats = 0;
    std::vector<int> inputOffsets, outputOffsets;
    int workspaceFloats = 0, indexScratchCount = 0;
};

class Model
{
public:
    // Receives one progress message per call, without a trailing newline.
    using Logger = std::function<void (const std::string&)>;

    // Without a logger, messages go to standard output, flushed after each.
    // Without a kernel set, the fastest this processor supports.
    static std::shared_ptr<const ModelDefinition> parse (std::string_view jsonText, Logger logger = {},
                                                         const KernelSet* kernels = nullptr);

    // Parses and makes one instance (for a model used once).
    static std::unique_ptr<Model> load (std::string_view jsonText, Logger logger = {});

    explicit Model (std::shared_ptr<const ModelDefinition> definition);
    ~Model();
    Model (const Model&) = delete;
    Model& operator= (const Model&) = delete;

    const ModelDefinition& definition() const noexcept { return *shared; }
    const std::string& name() const noexcept { return shared->name(); }
    const std::vector<TensorShape>& inputShapes() const noexcept { return shared->inputShapes(); }
    const std::vector<TensorShape>& outputShapes() const noexcept { return shared->outputShapes(); }
    const std::vector<std::string>& inputNames() const noexcept { return shared->inputNames(); }
    const std::vector<std::string>& outputNames() const noexcept { return shared->outputNames(); }
    std::size_t parameterCount() const noexcept { return shared->parameterCount(); }

    // inputs[i] points to inputShapes()[i].size() floats, outputs[j] to
    // outputShapes()[j].size() floats; all row-major, channels last.
    void predict (const float* const* inputs, float* const* outputs) noexcept;

    // Optional, between two predict() calls: does ahead the part of the next
    // one that needs only its inputs (the recurrent products of states that
    // are inputs), so a caller can move it out of its busiest moment. Every
    // predict() gives the same result to the bit, whatever inputs it gets; it
    // saves the work where a state is bit for bit the one given here.
    void precompute (const float* const* inputs) noexcept;

    // Reads one float of every cache line in part `part` of `parts` of the
    // weights (in equal shares), so that a predict() soon after finds them in
    // the cache. Weights other instances or processes pushed out to memory
    // would otherwise all stream from it inside the one call that must be quick.
    void warmWeights (int part, int parts) noexcept;

private:
    // The instance's workspace with the inputs copied in.
    Workspace workspaceWith (const float* const* inputs) noexcept;

    struct AlignedDelete
    {
        void operator() (float* p) const noexcept;
    };

    std::shared_ptr<const ModelDefinition> shared;
    std::unique_ptr<float[], AlignedDelete> arena; // zeroed once: padding borders stay zero
    std::vector<int> indexScratch;
    std::uint32_t warmBits = 0; // keeps the warming reads
};

} // namespace nn
