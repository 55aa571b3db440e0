#pragma once

#include "spectral/model/ModelLoadError.h"
#include "spectral/model/TensorShape.h"
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nn
{

class Operation;

// A feed-forward/recurrent network read from a model file in the frugally-deep
// JSON format (Keras 2 style functional graph, channels last).
//
// Loading (message thread): Model::load parses the text, checks every layer,
// decodes the weights, resolves the graph from its outputs and sizes every
// buffer. It throws ModelLoadError (a std::runtime_error) for anything it
// cannot run exactly: unsupported layer types or options, Keras 3 style
// nodes, bad base64, weights of the wrong size, shape mismatches.
//
// Running (audio thread): predict() allocates nothing, takes no lock and
// throws nothing. It uses buffers owned by the model, so one model instance
// must not be run from two threads at once. Recurrent layers keep no state
// between calls: states are ordinary inputs and outputs.
class Model
{
public:
    // Receives one progress message per call, without a trailing newline.
    using Logger = std::function<void (const std::string&)>;

    // Without a logger, messages go to standard output, flushed after each.
    static std::unique_ptr<Model> load (std::string_view jsonText, Logger logger = {});

    ~Model();
    Model (const Model&) = delete;
    Model& operator= (const Model&) = delete;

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

    // inputs[i] points to inputShapes()[i].size() floats, outputs[j] to
    // outputShapes()[j].size() floats; all row-major, channels last.
    void predict (const float* const* inputs, float* const* outputs) noexcept;

private:
    Model();
    friend class ModelBuilder;

    std::string modelName;
    std::vector<TensorShape> inputShapeList, outputShapeList;
    std::vector<std::string> inputNameList, outputNameList;
    std::size_t parameters = 0;

    // Every tensor's storage; a deque keeps the addresses the operations hold.
    std::deque<std::vector<float>> tensorStorage;
    std::vector<std::unique_ptr<Operation>> operations; // in evaluation order
    std::vector<float*> inputBuffers;
    std::vector<const float*> outputSources;
};

} // namespace nn
