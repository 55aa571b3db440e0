/*
 * Turns each described Keras layer into a runtime Operation and the workspace tensors it writes.
 * buildLayer dispatches on the class name to one builder per class. Each builder checks input
 * shapes and config through LayerConfig, pulls and size-checks weights through LayerWeights,
 * allocates outputs and scratch in the WorkspacePlan, and constructs its operation with fixed
 * offsets. Reshape and Flatten allocate nothing and only relabel the input's offset with a new
 * shape. A normalisation attached to a Dense or convolution layer is folded into that layer's
 * kernel and bias.
 */
#include "spectral/model/LayerFactory.h"

#include "spectral/model/BatchNormLayer.h"
#include "spectral/model/ConvolutionLayer.h"
#include "spectral/model/DataMovementLayers.h"
#include "spectral/model/DenseLayer.h"
#include "spectral/model/FloatArrayDecoder.h"
#include "spectral/model/GruLayer.h"
#include "spectral/model/LayerConfig.h"
#include "spectral/model/ModelLoadError.h"
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace nn
{

TensorRef WorkspacePlan::allocate (TensorShape shape)
{
    // The product is kept in 64 bits and checked after every dimension, so a huge shape fails
    // before it can overflow. A zero or negative dimension fails too.
    std::int64_t floats = 1;
    for (int d : shape.dims)
    {
        floats *= d;
        if (d < 1 || floats > maxTensorFloats)
            throw ModelLoadError ("a tensor of shape " + shape.toString() + " is outside what the runtime allows (1 to "
                                  + std::to_string (maxTensorFloats) + " floats)");
    }
    // The check above keeps shape.size() within maxTensorFloats, so it fits the int count that
    // scratch takes.
    return { scratch (shape.size()), std::move (shape) };
}

int WorkspacePlan::scratch (int count)
{
    constexpr int alignmentFloats = 16; // 64 bytes: whole cache lines, aligned vector loads
    const int offset = floats;
    // Each block is rounded up to 16 floats: a request of 20 reserves 32. Blocks therefore stay
    // 16-float aligned relative to the first one.
    floats += (count + alignmentFloats - 1) / alignmentFloats * alignmentFloats;
    // The total across all blocks is capped at four times the single-tensor limit.
    if (floats > 4 * maxTensorFloats)
        throw ModelLoadError ("the model needs more working memory than the runtime allows");
    return offset;
}

LayerWeights::LayerWeights (const nlohmann::json* layerArrays, std::string name, std::size_t& counter)
    : arrays (layerArrays), layerName (std::move (name)), parameterCounter (counter)
{
}

bool LayerWeights::has (const std::string& arrayName) const
{
    return arrays != nullptr && arrays->is_object() && arrays->contains (arrayName);
}

// layout only appears in error messages. The shared parameter counter grows only after the count
// check passes.
std::vector<float> LayerWeights::take (const std::string& arrayName, std::size_t expectedCount, const std::string& layout)
{
    const std::string what = "layer '" + layerName + "', weights '" + arrayName + "'";
    if (! has (arrayName))
        throw ModelLoadError (what + ": missing from trainable_params (expected " + layout + ")");

    // at() is reached only after has() confirmed that arrays is an object holding the key.
    auto values = decodeFloatArray (arrays->at (arrayName), what);
    if (values.size() != expectedCount)
        throw ModelLoadError (what + ": holds " + std::to_string (values.size()) + " floats, expected "
                              + std::to_string (expectedCount) + " (" + layout + ")");

    parameterCounter += values.size();
    return values;
}

namespace
{

using nlohmann::json;

std::string dims (std::initializer_list<int> values)
{
    return TensorShape { std::vector<int> (values) }.toString();
}

void requireInputCount (const LayerDescription& layer, size_t minimum, size_t maximum)
{
    const size_t count = layer.inputs.size();
    if (count < minimum || count > maximum)
        fail (layer, "has " + std::to_string (count) + " inputs, expected "
                   + (minimum == maximum ? std::to_string (minimum)
                                         : std::to_string (minimum) + " to " + std::to_string (maximum)));
}

const TensorShape& singleInputShape (const LayerDescription& layer, int requiredRank = -1)
{
    requireInputCount (layer, 1, 1);
    const TensorShape& shape = layer.inputs[0].shape;
    if (requiredRank >= 0 && shape.rank() != requiredRank)
        fail (layer, "expects an input of rank " + std::to_string (requiredRank) + ", got " + shape.toString());
    return shape;
}

int leadingSize (const TensorShape& shape)
{
    // Returns the product of every dimension but the last, for example 15 for (5, 3, 8). A scalar
    // counts as one row.
    return shape.rank() == 0 ? 1 : shape.size() / shape.last();
}

BuiltLayer relabel (const LayerDescription& layer, TensorShape shape)
{
    BuiltLayer built;
    // The output shares the input's offset, so later layers read the input's floats under the new
    // shape and nothing is copied.
    built.outputs.push_back ({ layer.inputs[0].offset, std::move (shape) });
    return built;
}

BuiltLayer buildReshape (const LayerDescription& layer)
{
    const TensorShape& input = singleInputShape (layer);
    const LayerConfig config (layer);
    const json* target = config.find ("target_shape");
    if (target == nullptr || ! target->is_array())
        fail (layer, "config 'target_shape' must be a list");

    TensorShape shape;
    int inferred = -1;
    std::int64_t knownSize = 1;
    for (const auto& item : *target)
    {
        // A non-integer item becomes 0, which the checks below reject.
        const int dim = item.is_number_integer() ? item.get<int>() : 0;
        // Only the first -1 is inferred. A second -1 reaches the else branch and fails.
        if (dim == -1 && inferred < 0)
            inferred = shape.rank();
        else if (dim > 0 && dim <= maxTensorFloats && knownSize * dim <= maxTensorFloats)
            knownSize *= dim;
        else
            fail (layer, "invalid target_shape " + target->dump());
        shape.dims.push_back (dim);
    }
    // For an input of 24 floats and target (-1, 4), knownSize is 4, so the -1 becomes 6. If the
    // division is not exact, the -1 stays and the size check below fails.
    if (inferred >= 0 && input.size() % knownSize == 0)
        shape.dims[static_cast<size_t> (inferred)] = static_cast<int> (input.size() / knownSize);

    if (shape.size() != input.size())
        fail (layer, "cannot reshape " + input.toString() + " to " + target->dump());
    return relabel (layer, std::move (shape));
}

BuiltLayer buildFlatten (const LayerDescription& layer)
{
    const TensorShape& input = singleInputShape (layer);
    LayerConfig (layer).requireChannelsLast();
    return relabel (layer, TensorShape { { input.size() } });
}

// Cropping along the second-to-last axis of (outer..., length, channels).
BuiltLayer buildCropping (const LayerDescription& layer, const LayerDescription& wrapper, WorkspacePlan& plan)
{
    // Shapes, offsets and error names come from the wrapper, while the cropping option comes from
    // layer. For a plain Cropping1D, both are the same description.
    const TensorShape& input = wrapper.inputs[0].shape;
    const auto cropping = LayerConfig (layer).integers ("cropping", 2);
    const int length = input.dims[input.dims.size() - 2];
    const int channels = input.last();
    // At least one step must remain, so a length of 10 allows begin + end of up to 9.
    if (cropping[0] < 0 || cropping[1] < 0 || cropping[0] + cropping[1] >= length)
        fail (wrapper, "cropping " + std::to_string (cropping[0]) + ", " + std::to_string (cropping[1])
                     + " does not fit an input of " + input.toString());

    TensorShape outputShape = input;
    outputShape.dims[outputShape.dims.size() - 2] = length - cropping[0] - cropping[1];
    // outer is the product of every axis before length, for example 4 for (4, 10, 8).
    const int outer = input.size() / (length * channels);

    BuiltLayer built;
    built.outputs.push_back (plan.allocate (outputShape));
    built.operation = std::make_unique<CroppingLayer> (outer, length, channels, cropping[0], cropping[1],
                                                       wrapper.inputs[0].offset, built.outputs[0].offset);
    return built;
}

BuiltLayer buildTimeDistributed (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan)
{
    const TensorShape& input = singleInputShape (layer, 3);
    const json* inner = LayerConfig (layer).find ("layer");
    if (inner == nullptr || ! inner->is_object() || ! inner->contains ("class_name"))
        fail (layer, "config 'layer' must describe the wrapped layer");

    const std::string innerClass = inner->value ("class_name", "");
    if (innerClass != "Cropping1D")
        fail (layer, "wrapping '" + innerClass + "' is not supported (only Cropping1D)");

    // A wrapped layer with no config gets an empty object, so the required cropping key then fails
    // with this layer's name.
    static const json emptyConfig = json::object();
    // The class name becomes "TimeDistributed(Cropping1D)" in any error buildCropping raises.
    const LayerDescription innerLayer { layer.name, layer.className + "(" + innerClass + ")",
                                        inner->contains ("config") ? inner->at ("config") : emptyConfig,
                                        layer.inputs };
    auto built = buildCropping (innerLayer, layer, plan);

    // The format stores the wrapper's input and output ranks as two weights.
    const auto inputRank = weights.take ("td_input_len", 1, "1");
    const auto outputRank = weights.take ("td_output_len", 1, "1");
    // The stored ranks are floats and must equal the real ranks exactly, for example 3 and 3 for a
    // (4, 10, 8) input.
    if (inputRank[0] != float (input.rank()) || outputRank[0] != float (built.outputs[0].shape.rank()))
        fail (layer, "td_input_len / td_output_len (" + std::to_string (inputRank[0]) + ", "
                   + std::to_string (outputRank[0]) + ") do not match the ranks of "
                   + input.toString() + " and " + built.outputs[0].shape.toString());
    return built;
}

LayerDescription::Normalisation normalisationValues (const LayerDescription& layer, LayerWeights& weights)
{
    const TensorShape& input = singleInputShape (layer);
    if (input.rank() < 1)
        fail (layer, "needs an input with a channel axis");

    const LayerConfig config (layer);
    config.requireLastAxis (input.rank());
    const int channels = input.last();
    const size_t count = static_cast<size_t> (channels);
    const std::string layout = std::to_string (channels);

    LayerDescription::Normalisation values;
    values.mean = weights.take ("moving_mean", count, layout);
    const auto variance = weights.take ("moving_variance", count, layout);
    // Without scale, gamma stays empty and counts as 1 below. Without center, beta is all zeros.
    const auto gamma = config.flag ("scale", true) ? weights.take ("gamma", count, layout) : std::vector<float>();
    values.beta = config.flag ("center", true) ? weights.take ("beta", count, layout) : std::vector<float> (count, 0.0f);

    const float epsilon = config.number ("epsilon", 0.001f);
    // The negated comparison also rejects NaN, which would fail a plain <= 0 test.
    for (float v : variance)
        if (! (v + epsilon > 0.0f))
            fail (layer, "moving_variance + epsilon must be positive, found " + std::to_string (v));

    // Each channel's scale is gamma / sqrt(variance + epsilon). For example, gamma 2, variance
    // 3.999 and epsilon 0.001 give a scale of 1.
    for (size_t c = 0; c < count; ++c)
        values.scale.push_back ((gamma.empty() ? 1.0f : gamma[c]) / std::sqrt (variance[c] + epsilon));
    return values;
}

BuiltLayer buildBatchNormalization (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan)
{
    const auto values = normalisationValues (layer, weights);
    const TensorShape& input = layer.inputs[0].shape;

    BuiltLayer built;
    built.outputs.push_back (plan.allocate (input));
    // The row count is every axis but the last, and the channel count is the last axis.
    built.operation = std::make_unique<BatchNormLayer> (input.size() / input.last(), input.last(), values.mean, values.scale,
                                                        values.beta, layer.inputs[0].offset, built.outputs[0].offset);
    return built;
}

// W x + b over x = (s - mean) * scale + beta, with s the normalisation's
// input (input i of the weights meets channel i % channels): scales the
// kernel's inputs and moves the rest into the bias (summed in double). The
// weights now meet s, which is often exactly zero after a ReLU, so the kernels
// skip those products. weightAt (input, output) indexes the kernel.
template <typename WeightAt>
void foldNormalisation (const LayerDescription::Normalisation& normalisation, int inputs, int outputs,
                        std::vector<float>& kernel, std::vector<float>& bias, WeightAt weightAt)
{
    const size_t channels = normalisation.scale.size();
    std::vector<double> shiftedBias (size_t (outputs), 0.0);
    for (int j = 0; j < outputs; ++j)
        shiftedBias[size_t (j)] = bias.empty() ? 0.0 : double (bias[size_t (j)]);
    for (int i = 0; i < inputs; ++i)
    {
        const size_t c = size_t (i) % channels;
        const float scale = normalisation.scale[c];
        // x = s * scale + shift, so each weight w adds shift * w to its output's bias and becomes
        // w * scale. For example, with scale 2, mean 1, beta 0 and w 3, the bias gains -6 and the
        // weight becomes 6, so s = 1 still contributes 0.
        const double shift = double (normalisation.beta[c]) - double (normalisation.mean[c]) * double (scale);
        for (int j = 0; j < outputs; ++j)
        {
            float& weight = kernel[weightAt (i, j)];
            shiftedBias[size_t (j)] += shift * double (weight);
            weight *= scale;
        }
    }
    // The sums are kept in double until this point and narrowed to float only once. A missing bias
    // becomes a full bias here.
    bias.assign (shiftedBias.begin(), shiftedBias.end());
}

BuiltLayer buildConvolution (const LayerDescription& layer, int spatialRank, LayerWeights& weights, WorkspacePlan& plan,
                             const KernelSet& kernels)
{
    const TensorShape& input = singleInputShape (layer, spatialRank + 1);
    const LayerConfig config (layer);
    config.requireChannelsLast();

    const auto kernelSize = config.integers ("kernel_size", static_cast<size_t> (spatialRank));
    // strides and dilation_rate default to 1 when absent, so only an explicit other value fails.
    for (const char* key : { "strides", "dilation_rate" })
        for (int value : config.integers (key, static_cast<size_t> (spatialRank), 1))
            if (value != 1)
                fail (layer, std::string ("only ") + key + " 1 is supported");
    if (config.integer ("groups", 1) != 1)
        fail (layer, "only groups 1 is supported");

    // padding has no fallback and is therefore required.
    const std::string padding = config.text ("padding");
    if (padding != "valid" && padding != "same")
        fail (layer, "padding '" + padding + "' is not supported (valid or same)");

    ConvolutionGeometry geometry;
    // A Conv1D is treated as a 2D convolution of height 1, with its single kernel_size as the
    // width.
    geometry.inputHeight = spatialRank == 2 ? input.dims[0] : 1;
    geometry.inputWidth = input.dims[static_cast<size_t> (spatialRank - 1)];
    geometry.inputChannels = input.last();
    geometry.filters = config.integer ("filters");
    geometry.kernelHeight = spatialRank == 2 ? kernelSize[0] : 1;
    geometry.kernelWidth = kernelSize.back();
    geometry.samePadding = padding == "same";

    if (geometry.filters < 1 || geometry.kernelHeight < 1 || geometry.kernelWidth < 1)
        fail (layer, "filters and kernel_size must be positive");
    if (geometry.outputHeight() < 1 || geometry.outputWidth() < 1)
        fail (layer, "a 'valid' kernel larger than its input " + input.toString());

    if (geometry.kernelHeight > geometry.inputHeight || geometry.kernelWidth > geometry.inputWidth)
        fail (layer, "kernel " + std::to_string (geometry.kernelHeight) + " x " + std::to_string (geometry.kernelWidth)
                   + " is larger than its input " + input.toString());
    const int k = geometry.kernelHeight * geometry.kernelWidth;
    // The kernel is read filter-major: each filter's k * inputChannels patch is contiguous, which
    // the folding lambda below relies on.
    auto kernel = weights.take ("weights", size_t (geometry.filters) * size_t (k) * size_t (geometry.inputChannels),
                                spatialRank == 2 ? dims ({ geometry.filters, geometry.kernelHeight, geometry.kernelWidth, geometry.inputChannels })
                                                 : dims ({ geometry.filters, geometry.kernelWidth, geometry.inputChannels }));
    auto bias = config.flag ("use_bias", true) ? weights.take ("bias", static_cast<size_t> (geometry.filters), std::to_string (geometry.filters))
                                               : std::vector<float>();

    std::vector<float> borderValues;
    if (const auto& normalisation = layer.foldedNormalisation)
    {
        const int patch = k * geometry.inputChannels;
        // Index filter * patch + input follows the filter-major layout, where the input index runs
        // over kernel position and channel.
        foldNormalisation (*normalisation, patch, geometry.filters, kernel, bias,
                           [patch] (int input, int filter) { return size_t (filter) * size_t (patch) + size_t (input); });
        // The folded kernel meets the raw input, so 'same' pads it with what
        // the normalisation takes to zero (the model only folds when that exists).
        if (geometry.samePadding)
            borderValues = zeroPreimage (*normalisation);
    }

    TensorShape outputShape { { geometry.outputWidth(), geometry.filters } };
    if (spatialRank == 2)
        outputShape.dims.insert (outputShape.dims.begin(), geometry.outputHeight());

    geometry.upSampling = layer.upSampledInput;
    // The scratch and index sizes are computed after upSampling is set, because both take the
    // whole geometry.
    const int scratchFloats = ConvolutionLayer::scratchFloats (geometry);
    plan.requireIndices (ConvolutionLayer::indexScratchInts (geometry));

    BuiltLayer built;
    built.outputs.push_back (plan.allocate (outputShape));
    built.operation = std::make_unique<ConvolutionLayer> (geometry, kernel, bias, borderValues,
                                                          config.activation ("activation", std::string ("linear")), kernels,
                                                          layer.inputs[0].offset,
                                                          scratchFloats > 0 ? plan.scratch (scratchFloats) : -1,
                                                          built.outputs[0].offset);
    return built;
}

BuiltLayer buildDense (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan, const KernelSet& kernels)
{
    const TensorShape& input = singleInputShape (layer);
    if (input.rank() < 1)
        fail (layer, "needs an input of rank 1 or more");

    const LayerConfig config (layer);
    const int units = config.integer ("units");
    const int inputSize = input.last();
    if (units < 1)
        fail (layer, "units must be positive");

    auto kernel = weights.take ("weights", size_t (inputSize) * size_t (units), dims ({ inputSize, units }));
    auto bias = config.flag ("use_bias", true) ? weights.take ("bias", static_cast<size_t> (units), std::to_string (units))
                                               : std::vector<float>();

    // The output keeps every leading axis and replaces the last with units.
    TensorShape outputShape = input;
    outputShape.dims.back() = units;

    if (const auto& normalisation = layer.foldedNormalisation)
        foldNormalisation (*normalisation, inputSize, units, kernel, bias,
                           [units] (int input, int output) { return size_t (input) * size_t (units) + size_t (output); });

    // The workspace index buffer must hold at least one int per input feature for this layer's
    // kernel calls.
    plan.requireIndices (inputSize);
    BuiltLayer built;
    built.outputs.push_back (plan.allocate (outputShape));
    // leadingSize gives the row count, for example 10 for a (10, 64) input, with each row
    // multiplied separately.
    built.operation = std::make_unique<DenseLayer> (leadingSize (input),
                                                    PackedMatrix (kernel.data(), inputSize, units,
                                                                  bias.empty() ? nullptr : bias.data(), kernels,
                                                                  kernels.matVecPanelVectors),
                                                    config.activation ("activation", std::string ("linear")), kernels,
                                                    layer.inputs[0].offset, built.outputs[0].offset);
    return built;
}

BuiltLayer buildConcatenate (const LayerDescription& layer, WorkspacePlan& plan)
{
    // Between 2 and 64 inputs are accepted.
    requireInputCount (layer, 2, 64);
    const TensorShape& first = layer.inputs[0].shape;
    if (first.rank() < 1)
        fail (layer, "cannot concatenate scalars");
    LayerConfig (layer).requireLastAxis (first.rank());

    std::vector<ConcatenateLayer::Part> parts;
    TensorShape outputShape = first;
    // The last axis starts at 0 and grows by each part's width.
    outputShape.dims.back() = 0;
    for (const auto& input : layer.inputs)
    {
        // Inputs must match in rank and in every axis but the last. For example, (4, 3) and (4, 5)
        // give (4, 8).
        const bool leadingMatch = input.shape.rank() == first.rank()
                               && std::equal (first.dims.begin(), first.dims.end() - 1, input.shape.dims.begin());
        if (! leadingMatch)
            fail (layer, "inputs " + first.toString() + " and " + input.shape.toString()
                       + " differ in more than the last axis");
        parts.push_back ({ input.offset, input.shape.last() });
        outputShape.dims.back() += input.shape.last();
    }

    BuiltLayer built;
    built.outputs.push_back (plan.allocate (outputShape));
    built.operation = std::make_unique<ConcatenateLayer> (leadingSize (first), std::move (parts), built.outputs[0].offset);
    return built;
}

BuiltLayer buildGru (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan, const KernelSet& kernels)
{
    requireInputCount (layer, 1, 2);
    const TensorShape& input = layer.inputs[0].shape;
    if (input.rank() != 2)
        fail (layer, "expects a (steps, features) sequence, got " + input.toString());

    const LayerConfig config (layer);
    GruSettings settings;
    settings.steps = input.dims[0];
    settings.inputSize = input.dims[1];
    settings.units = config.integer ("units");
    settings.activation = config.activation ("activation");
    settings.recurrentActivation = config.activation ("recurrent_activation");
    settings.resetAfter = config.flag ("reset_after");
    settings.returnSequences = config.flag ("return_sequences", false);
    const bool returnState = config.flag ("return_state", false);
    const int u = settings.units;

    if (u < 1)
        fail (layer, "units must be positive");
    if (config.flag ("go_backwards", false))
        fail (layer, "go_backwards is not supported");
    if (config.flag ("stateful", false))
        fail (layer, "stateful is not supported; pass the state as an input");
    if (config.flag ("time_major", false))
        fail (layer, "time_major is not supported");

    GruBuffers buffers;
    buffers.input = layer.inputs[0].offset;
    if (layer.inputs.size() == 2)
    {
        // An initial state must be exactly (units).
        if (layer.inputs[1].shape != TensorShape { { u } })
            fail (layer, "initial state of shape " + layer.inputs[1].shape.toString() + ", expected " + std::to_string (u));
        buffers.initialState = layer.inputs[1].offset;
    }

    auto kernel = weights.take ("weights", size_t (settings.inputSize) * size_t (3 * u), dims ({ settings.inputSize, 3 * u }));
    auto recurrentKernel = weights.take ("recurrent_weights", size_t (u) * size_t (3 * u), dims ({ u, 3 * u }));
    std::vector<float> bias;
    // With reset_after, the bias holds the input row and the recurrent row, 6u floats; otherwise
    // it holds 3u.
    if (config.flag ("use_bias", true))
        bias = settings.resetAfter ? weights.take ("bias", static_cast<size_t> (6 * u), dims ({ 2, 3 * u }))
                                   : weights.take ("bias", static_cast<size_t> (3 * u), std::to_string (3 * u));

    BuiltLayer built;
    // The state tensor is always allocated. Without return_sequences it is also the main output,
    // and return_state adds it once more as a second output.
    const TensorRef state = plan.allocate (TensorShape { { u } });
    if (settings.returnSequences)
        built.outputs.push_back (plan.allocate (TensorShape { { settings.steps, u } }));
    else
        built.outputs.push_back (state); // the last output is the final state
    if (returnState)
        built.outputs.push_back (state);

    buffers.state = state.offset;
    buffers.sequenceOutput = settings.returnSequences ? built.outputs[0].offset : -1;
    buffers.inputGates = plan.scratch (3 * u);
    buffers.recurrentGates = plan.scratch (3 * u);
    buffers.resetState = plan.scratch (u);
    // The precompute buffers exist only with an initial state. precomputedFrom holds the state
    // plus one flag float, hence u + 1.
    if (buffers.initialState >= 0)
    {
        buffers.precomputedGates = plan.scratch (3 * u);
        buffers.precomputedFrom = plan.scratch (u + 1);
    }
    // The index buffer must serve both the input product (inputSize) and the recurrent product
    // (units).
    plan.requireIndices (std::max (settings.inputSize, u));

    built.operation = std::make_unique<GruLayer> (settings, kernel, recurrentKernel, bias, kernels, buffers);
    return built;
}

int checkedUpSamplingFactor (const LayerDescription& layer)
{
    const TensorShape& input = singleInputShape (layer, 2);
    const int factor = LayerConfig (layer).integer ("size");
    // The product is taken in 64 bits, so a large size fails here instead of overflowing the
    // output length.
    if (factor < 1 || std::int64_t (input.dims[0]) * factor > maxTensorFloats)
        fail (layer, "size " + std::to_string (factor) + " is out of range");
    return factor;
}

BuiltLayer buildUpSampling (const LayerDescription& layer, WorkspacePlan& plan)
{
    const TensorShape& input = layer.inputs.empty() ? TensorShape {} : layer.inputs[0].shape;
    const int factor = checkedUpSamplingFactor (layer);

    BuiltLayer built;
    // Each step is repeated factor times, so (5, 8) with size 3 becomes (15, 8).
    built.outputs.push_back (plan.allocate (TensorShape { { input.dims[0] * factor, input.dims[1] } }));
    built.operation = std::make_unique<UpSamplingLayer> (input.dims[0], input.dims[1], factor,
                                                         layer.inputs[0].offset, built.outputs[0].offset);
    return built;
}

} // namespace

LayerDescription::Normalisation readNormalisation (const LayerDescription& layer, LayerWeights& weights)
{
    return normalisationValues (layer, weights);
}

std::vector<float> zeroPreimage (const LayerDescription::Normalisation& normalisation)
{
    // (p - mean) * scale + beta = 0
    std::vector<float> values;
    for (size_t c = 0; c < normalisation.scale.size(); ++c)
        values.push_back (float (double (normalisation.mean[c]) - double (normalisation.beta[c]) / double (normalisation.scale[c])));
    return values;
}

bool hasZeroPreimage (const LayerDescription::Normalisation& normalisation)
{
    // A zero scale has no preimage. A non-finite result covers a division that overflows or meets
    // a non-finite input.
    for (float scale : normalisation.scale)
        if (scale == 0.0f)
            return false;
    for (float value : zeroPreimage (normalisation))
        if (! std::isfinite (value))
            return false;
    return true;
}

int upSamplingFactor (const LayerDescription& layer)
{
    return checkedUpSamplingFactor (layer);
}

bool isSupportedLayerClass (const std::string& className)
{
    // Names must match exactly, including case.
    for (const char* supported : { "InputLayer", "Reshape", "Flatten", "Cropping1D", "TimeDistributed", "BatchNormalization",
                                   "Conv1D", "Conv2D", "Dense", "Concatenate", "GRU", "UpSampling1D" })
        if (className == supported)
            return true;
    return false;
}

BuiltLayer buildLayer (const LayerDescription& layer, LayerWeights& weights, WorkspacePlan& plan,
                       const KernelSet& kernels)
{
    // Every builder reads the config, so it must be an object before dispatch.
    if (! layer.config.is_object())
        fail (layer, "has no config object");

    const auto& c = layer.className;
    if (c == "Reshape")            return buildReshape (layer);
    if (c == "Flatten")            return buildFlatten (layer);
    if (c == "Cropping1D")
    {
        // A plain Cropping1D checks its single rank-2 input here, because buildCropping reads the
        // wrapper's shape without checking it.
        singleInputShape (layer, 2);
        return buildCropping (layer, layer, plan);
    }
    if (c == "TimeDistributed")    return buildTimeDistributed (layer, weights, plan);
    if (c == "BatchNormalization") return buildBatchNormalization (layer, weights, plan);
    if (c == "Conv1D")             return buildConvolution (layer, 1, weights, plan, kernels);
    if (c == "Conv2D")             return buildConvolution (layer, 2, weights, plan, kernels);
    if (c == "Dense")              return buildDense (layer, weights, plan, kernels);
    if (c == "Concatenate")        return buildConcatenate (layer, plan);
    if (c == "GRU")                return buildGru (layer, weights, plan, kernels);
    if (c == "UpSampling1D")       return buildUpSampling (layer, plan);

    // fail never returns, so no return follows it.
    fail (layer, "layer type '" + c + "' is not supported");
}

} // namespace nn
