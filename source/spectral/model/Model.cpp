/*
 * Loads a Keras 2 functional model from its JSON file into a ModelDefinition, and runs that
 * definition. ModelBuilder parses the document and indexes every layer by name. It counts who
 * reads each layer and allocates the input tensors. It then resolves each output connection
 * recursively, so every layer is built once, after its inputs, and the operation list comes out in
 * evaluation order. Along the way it folds an UpSampling1D into the Conv1D that alone reads it,
 * and a BatchNormalization into the Dense or convolution that alone reads it. Model keeps the
 * const definition in a shared_ptr and owns a 64-byte-aligned workspace arena; predict copies the
 * inputs in at their planned offsets, runs the operations and copies the outputs out.
 */
#include "spectral/model/Model.h"

#include "spectral/model/LayerConfig.h"
#include "spectral/model/LayerFactory.h"
#include "spectral/model/ModelDocument.h"
#include "spectral/model/Operation.h"
#include "spectral/model/kernels/KernelDispatch.h"
#include <new>
#include <cstdint>
#include <cstring>
#include <optional>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace nn
{
namespace
{

using nlohmann::json;

// Starts timing when it is constructed; elapsed formats the seconds since then with three
// decimals, for example "0.125 s".
class Stopwatch
{
public:
    std::string elapsed() const
    {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        char text[32];
        // snprintf truncates to the 32-byte buffer if the text is longer.
        std::snprintf (text, sizeof (text), "%.3f s", seconds.count());
        return text;
    }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The logger Model::parse uses when it is given an empty Logger.
void logToStandardOutput (const std::string& message)
{
    std::cout << message << std::endl; // endl flushes: the messages are progress reports
}

// [layer name, node index, tensor index (, kwargs)] in Keras 2 style.
struct Connection
{
    std::string layer;
    int tensor = 0;
};

// Accepts [name, 0, tensor] or [name, 0, tensor, kwargs], where kwargs may hold only "training";
// for example ["dense_1", 0, 1, {"training": false}] yields { "dense_1", 1 }.
Connection parseConnection (const json& entry, const std::string& context)
{
    if (entry.is_object())
        throw ModelLoadError (context + ": Keras 3 style nodes ({\"args\": ..., \"kwargs\": ...}) are not supported; "
                                        "export the model with Keras 2 style inbound_nodes");

    const bool wellFormed = entry.is_array() && (entry.size() == 3 || entry.size() == 4) && entry[0].is_string()
                         && entry[1].is_number_integer() && entry[2].is_number_integer();
    if (! wellFormed)
        throw ModelLoadError (context + ": connection " + entry.dump() + " is not [layer, node, tensor, {}]");

    // A nonzero node index means the named layer was applied more than once, and each layer here
    // has a single set of outputs.
    if (entry[1].get<int>() != 0)
        throw ModelLoadError (context + ": connection " + entry.dump()
                              + " uses node " + std::to_string (entry[1].get<int>()) + "; layers called more than once are not supported");

    if (entry.size() == 4)
    {
        const json& kwargs = entry[3];
        if (! kwargs.is_object())
            throw ModelLoadError (context + ": connection " + entry.dump() + " has keyword arguments that are not an object");
        for (const auto& item : kwargs.items())
            if (item.key() != "training")
                throw ModelLoadError (context + ": keyword argument '" + item.key() + "' in a connection is not supported");
    }

    return { entry[0].get<std::string>(), entry[2].get<int>() };
}

// Each dimension must be an integer of at least 1, so [128, 24] gives a rank-2 shape; an empty
// list gives an empty shape, which WorkspacePlan::allocate refuses.
TensorShape shapeFromJson (const json& dims, const std::string& context)
{
    TensorShape shape;
    if (! dims.is_array())
        throw ModelLoadError (context + ": expected a list of dimensions, got " + dims.dump());
    for (const auto& d : dims)
    {
        if (! d.is_number_integer() || d.get<int>() < 1)
            throw ModelLoadError (context + ": invalid dimension in " + dims.dump());
        shape.dims.push_back (d.get<int>());
    }
    return shape;
}

// Reports a missing key as ModelLoadError naming the context, rather than as the json library's
// exception.
const json& member (const json& object, const char* key, const std::string& context)
{
    if (! object.is_object() || ! object.contains (key))
        throw ModelLoadError (context + ": missing '" + key + "'");
    return object.at (key);
}

} // namespace

// Resolves the functional graph from its outputs, building each layer once
// after its inputs, so the operations end up in a valid evaluation order.
class ModelBuilder
{
public:
    // The definition stores only the address of the kernel set, so the set must outlive every
    // definition built with it.
    explicit ModelBuilder (const KernelSet& kernels) : kernels (kernels) { model->kernelSet = &kernels; }

    // Builds the graph first, so that all operations exist before their weight ranges are gathered
    // and the workspace sizes are read from the plan. The model is moved out at the end, so each
    // builder serves a single build.
    std::unique_ptr<ModelDefinition> build (std::string_view text, const Model::Logger& log)
    {
        Stopwatch parseTime;
        try
        {
            document = parseModelDocument (text);
        }
        catch (const json::parse_error& error)
        {
            throw ModelLoadError (std::string ("model file is not valid JSON: ") + error.what());
        }
        log ("Model JSON parsed (" + std::to_string (text.size()) + " bytes) in " + parseTime.elapsed());

        Stopwatch buildTime;
        // Type mismatches inside get<> and at() surface as json exceptions; they are rewrapped so
        // that callers only see ModelLoadError.
        try
        {
            buildModel();
        }
        catch (const json::exception& error)
        {
            // Checked accessors cover the expected structure; this catches the rest.
            throw ModelLoadError (std::string ("model file has an unexpected structure: ") + error.what());
        }
        log ("Model '" + model->modelName + "' built: " + std::to_string (model->operations.size()) + " operations, "
             + std::to_string (model->parameters) + " weights, " + kernels.name + " kernels, in " + buildTime.elapsed());
        // Weight ranges are appended in operation order; weightFloats and warmWeights both walk
        // them in this order.
        for (const auto& operation : model->operations)
            operation->listWeights (model->weightRanges);
        for (const auto& range : model->weightRanges)
            model->weightFloats += range.floats;
        model->workspaceFloats = plan.floatCount();
        model->indexScratchCount = plan.indexScratchCount();
        return std::move (model);
    }

private:
    void buildModel()
    {
        const std::string format = document.is_object() ? document.value ("image_data_format", "") : "";
        if (format != "channels_last")
            throw ModelLoadError ("image_data_format '" + format + "' is not supported; only channels_last");

        const json& architecture = member (document, "architecture", "model file");
        const std::string modelClass = architecture.value ("class_name", "");
        if (modelClass != "Functional" && modelClass != "Model")
            throw ModelLoadError ("architecture class '" + modelClass + "' is not supported; only functional models");

        // Keras 3 changed hard_sigmoid (x / 6 + 0.5 instead of 0.2 x + 0.5)
        // and the node format; such a file would run with wrong arithmetic.
        const std::string kerasVersion = architecture.value ("keras_version", "");
        // A missing keras_version is accepted; only a version that is present and does not start
        // with '2' is refused.
        if (! kerasVersion.empty() && kerasVersion[0] != '2')
            throw ModelLoadError ("keras_version '" + kerasVersion + "' is not supported; only Keras 2 files");

        const json& config = member (architecture, "config", "architecture");
        model->modelName = config.value ("name", "");
        // trainable_params is optional; a layer with no entry gets LayerWeights with null arrays.
        trainableParams = document.contains ("trainable_params") ? &document["trainable_params"] : nullptr;

        // Indexes every layer, rejects duplicate names and counts consumers before anything is
        // built, because the fold checks in onlyReaderOf need complete counts.
        for (const auto& layer : member (config, "layers", "architecture config"))
        {
            const std::string name = member (layer, "name", "layer entry").get<std::string>();
            if (! layersByName.emplace (name, &layer).second)
                throw ModelLoadError ("layer '" + name + "' appears twice");
            countConsumers (layer);

            // Refused even where unused: such a file was not made for this runtime.
            const std::string className = member (layer, "class_name", "layer '" + name + "'").get<std::string>();
            if (! isSupportedLayerClass (className))
                throw ModelLoadError ("layer '" + name + "' (" + className + "): layer type '" + className + "' is not supported");
        }

        // Being a model output counts as one more reader, so an output layer that another layer
        // also reads has two consumers and is never folded away.
        for (const auto& entry : member (config, "output_layers", "architecture config"))
            ++consumers[parseConnection (entry, "output_layers").layer];

        // Inputs are placed before any other layer is resolved, so that buildLayerNamed finds them
        // in built and can reject any InputLayer not listed here.
        buildInputs (member (config, "input_layers", "architecture config"));

        for (const auto& entry : member (config, "output_layers", "architecture config"))
        {
            const Connection connection = parseConnection (entry, "output_layers");
            const TensorRef output = resolve (connection, "output_layers");
            model->outputShapeList.push_back (output.shape);
            // Names an output by its layer, adding ":1" and so on for a tensor other than 0.
            model->outputNameList.push_back (connection.layer + (connection.tensor == 0 ? "" : ":" + std::to_string (connection.tensor)));
            model->outputOffsets.push_back (output.offset);
        }

        if (model->outputOffsets.empty())
            throw ModelLoadError ("output_layers is empty: the model has no outputs");

        // Runs only after the whole graph is built, because the declared shapes are compared with
        // the shapes the graph computes.
        checkDeclaredShapes ("input_shapes", model->inputShapeList, model->inputNameList);
        checkDeclaredShapes ("output_shapes", model->outputShapeList, model->outputNameList);
    }

    void buildInputs (const json& inputLayers)
    {
        for (const auto& entry : inputLayers)
        {
            const Connection connection = parseConnection (entry, "input_layers");
            const json& layer = findLayer (connection.layer, "input_layers");
            const std::string context = "layer '" + connection.layer + "'";
            if (layer.value ("class_name", "") != "InputLayer")
                throw ModelLoadError (context + " is listed in input_layers but is not an InputLayer");
            if (built.count (connection.layer) != 0)
                throw ModelLoadError (context + " is listed twice in input_layers");

            const json& batchShape = member (member (layer, "config", context), "batch_input_shape", context + " config");
            // The first dimension must be null (the batch); [null, 128, 24] becomes the shape
            // [128, 24].
            if (! batchShape.is_array() || batchShape.empty() || ! batchShape[0].is_null())
                throw ModelLoadError (context + ": batch_input_shape must start with a free batch dimension");

            const TensorRef input = plan.allocate (shapeFromJson (json (batchShape.begin() + 1, batchShape.end()), context));
            built[connection.layer] = { input };
            model->inputShapeList.push_back (input.shape);
            model->inputNameList.push_back (connection.layer);
            model->inputOffsets.push_back (input.offset);
        }
    }

    const json& findLayer (const std::string& name, const std::string& referrer) const
    {
        const auto it = layersByName.find (name);
        if (it == layersByName.end())
            throw ModelLoadError (referrer + " refers to layer '" + name + "', which does not exist");
        return *it->second;
    }

    // Builds the named layer if needed, then picks one of its outputs; the tensor index must lie
    // within that layer's output count.
    TensorRef resolve (const Connection& connection, const std::string& referrer)
    {
        const auto& outputs = buildLayerNamed (connection.layer, referrer);
        if (connection.tensor < 0 || connection.tensor >= static_cast<int> (outputs.size()))
            throw ModelLoadError (referrer + " asks for tensor " + std::to_string (connection.tensor) + " of layer '"
                                  + connection.layer + "', which has " + std::to_string (outputs.size()));
        return outputs[static_cast<size_t> (connection.tensor)];
    }

    // Memoised through built, so a layer read by several others is built once. The returned
    // reference points into a std::map, whose elements stay put when later layers are inserted, so
    // callers may hold it across further builds.
    const std::vector<TensorRef>& buildLayerNamed (const std::string& name, const std::string& referrer)
    {
        if (const auto it = built.find (name); it != built.end())
            return it->second;

        const json& layer = findLayer (name, referrer);
        const std::string context = "layer '" + name + "'";
        const std::string className = member (layer, "class_name", context).get<std::string>();
        if (className == "InputLayer")
            throw ModelLoadError (context + " is an input that is not listed in input_layers");
        // A name still in inProgress was reached again before its build finished, which means the
        // graph has a cycle.
        if (! inProgress.insert (name).second)
            throw ModelLoadError (context + " depends on its own output");

        const json& nodes = member (layer, "inbound_nodes", context);
        if (! nodes.is_array() || nodes.empty())
            throw ModelLoadError (context + " (" + className + ") has no inbound connections");
        if (nodes.size() > 1)
            throw ModelLoadError (context + " (" + className + ") is called more than once, which is not supported");
        // parseConnection is called here only to throw its message about the Keras 3 node format.
        if (nodes[0].is_object())
            parseConnection (nodes[0], context); // reports the Keras 3 style
        if (! nodes[0].is_array() || nodes[0].empty())
            throw ModelLoadError (context + " (" + className + ") has no inbound connections");

        std::vector<TensorRef> inputs;
        int upSampledInput = 1;
        std::optional<LayerDescription::Normalisation> normalisation;
        // The UpSampling1D layer itself is never built: it gets no operation and no workspace. For
        // example, a source of [64, 16] with factor 2 gives the convolution an input shape of
        // [128, 16] that still points at the source's offset.
        if (const json* upSampling = foldableUpSampling (className, nodes[0], context))
        {
            // Read the up-sampling's source; the convolution folds the repeats into its kernel.
            const std::string upName = upSampling->at ("name").get<std::string>();
            const std::string upContext = "layer '" + upName + "'";
            const TensorRef source = resolve (singleConnection (*upSampling, upContext), upContext);
            upSampledInput = upSamplingFactor ({ upName, "UpSampling1D", member (*upSampling, "config", upContext), { source } });
            if (source.shape.rank() != 2)
                throw ModelLoadError (upContext + " (UpSampling1D): expects an input of rank 2, got " + source.shape.toString());
            inputs.push_back ({ source.offset, TensorShape { { source.shape.dims[0] * upSampledInput, source.shape.dims[1] } } });
        }
        else if (const auto fold = foldableNormalisation (className, layer, nodes[0], context))
        {
            // Read the normalisation's input; the layer folds it into its weights.
            const std::string normName = fold->normalisation->at ("name").get<std::string>();
            const std::string normContext = "layer '" + normName + "'";
            const TensorRef source = resolve (singleConnection (*fold->normalisation, normContext), normContext);
            // A separate counter, so the normalisation's parameters are added to the model's total
            // only if the fold goes ahead.
            const json* params = trainableParams != nullptr && trainableParams->contains (normName) ? &(*trainableParams)[normName] : nullptr;
            std::size_t normParameters = 0;
            LayerWeights normWeights (params, normName, normParameters);
            normalisation = readNormalisation ({ normName, "BatchNormalization", member (*fold->normalisation, "config", normContext), { source } },
                                               normWeights);
            // A 'same' convolution pads with zeros after the normalisation, so the fold needs a
            // raw value per channel that normalises to zero; otherwise the fold is dropped.
            if (fold->samePadding && ! hasZeroPreimage (*normalisation))
            {
                // No border value normalises to the zeros 'same' pads with:
                // the normalisation runs as a layer of its own.
                normalisation.reset();
                // Without the fold, the original connection is resolved, which builds the
                // BatchNormalization (and any Flatten) as ordinary layers.
                for (const auto& entry : nodes[0])
                    inputs.push_back (resolve (parseConnection (entry, context), context));
            }
            else
            {
                model->parameters += normParameters;
                // The folded Flatten is never built, but its config is still checked for
                // channels_last.
                if (fold->flatten != nullptr)
                {
                    const std::string flattenName = fold->flatten->at ("name").get<std::string>();
                    LayerConfig ({ flattenName, "Flatten", member (*fold->flatten, "config", "layer '" + flattenName + "'"), { source } })
                        .requireChannelsLast();
                }
                // Through a Flatten the layer reads the normalisation's input as one flat vector:
                // a [10, 12] source is seen as [120] at the same offset.
                inputs.push_back ({ source.offset, fold->flatten != nullptr ? TensorShape { { source.shape.size() } } : source.shape });
            }
        }
        else
        {
            for (const auto& entry : nodes[0])
                inputs.push_back (resolve (parseConnection (entry, context), context));
        }

        const json* params = trainableParams != nullptr && trainableParams->contains (name) ? &(*trainableParams)[name] : nullptr;
        LayerWeights weights (params, name, model->parameters);
        LayerDescription description { name, className, member (layer, "config", context), std::move (inputs) };
        description.upSampledInput = upSampledInput;
        description.foldedNormalisation = std::move (normalisation);
        // buildLayer allocates the layer's outputs in the plan and counts its weights into
        // model->parameters through the LayerWeights.
        BuiltLayer result = buildLayer (description, weights, plan, kernels);

        // Layers that only relabel a shape return no operation and add nothing to the run list.
        if (result.operation != nullptr)
            model->operations.push_back (std::move (result.operation));
        // Erased only on success; when a build throws, the whole builder is abandoned, so the
        // stale entry does not matter.
        inProgress.erase (name);
        return built[name] = std::move (result.outputs);
    }

    // Both keys are optional. When present, each must list one shape per input or output, in the
    // order of input_layers or output_layers.
    void checkDeclaredShapes (const char* key, const std::vector<TensorShape>& actual, const std::vector<std::string>& names) const
    {
        if (! document.contains (key))
            return;

        const json& declared = document.at (key);
        if (! declared.is_array() || declared.size() != actual.size())
            throw ModelLoadError (std::string (key) + " lists " + (declared.is_array() ? std::to_string (declared.size()) : "no")
                                  + " shapes, the graph has " + std::to_string (actual.size()));

        for (size_t i = 0; i < actual.size(); ++i)
        {
            const TensorShape shape = shapeFromJson (declared[i], key);
            if (shape != actual[i])
                throw ModelLoadError (std::string (key) + " gives " + shape.toString() + " for '" + names[i]
                                      + "', the graph computes " + actual[i].toString());
        }
    }

    // Connections that read each layer's outputs, from other layers and from output_layers.
    void countConsumers (const json& layer)
    {
        // Tolerant by design: malformed nodes are skipped here and are reported when the layer is
        // actually parsed.
        const json* nodes = layer.contains ("inbound_nodes") ? &layer["inbound_nodes"] : nullptr;
        if (nodes == nullptr || ! nodes->is_array())
            return;
        for (const auto& node : *nodes)
            if (node.is_array())
                for (const auto& entry : node)
                    if (entry.is_array() && ! entry.empty() && entry[0].is_string())
                        ++consumers[entry[0].get<std::string>()];
    }

    // The UpSampling1D layer a Conv1D reads as its only input, when nothing
    // else reads that layer; null otherwise.
    const json* foldableUpSampling (const std::string& className, const json& node, const std::string& context)
    {
        // Only a Conv1D with exactly one inbound connection can fold an up-sampling.
        if (className != "Conv1D" || node.size() != 1)
            return nullptr;
        return onlyReaderOf (parseConnection (node[0], context), "UpSampling1D");
    }

    // The one inbound connection of a layer (in a chain being folded).
    Connection singleConnection (const json& layer, const std::string& context)
    {
        const json& nodes = member (layer, "inbound_nodes", context);
        if (! nodes.is_array() || nodes.size() != 1 || ! nodes[0].is_array() || nodes[0].size() != 1)
            throw ModelLoadError (context + " needs exactly one inbound connection");
        return parseConnection (nodes[0][0], context);
    }

    // The layer a connection names when only that connection reads it and it
    // has the given class; null otherwise.
    const json* onlyReaderOf (const Connection& connection, const char* className)
    {
        const auto it = layersByName.find (connection.layer);
        // Folds only tensor 0 of a layer with exactly one reader and the expected class, and never
        // a layer already built, since its output would then exist in the workspace.
        if (it == layersByName.end() || connection.tensor != 0 || consumers[connection.layer] != 1
            || it->second->value ("class_name", "") != className || built.count (connection.layer) != 0)
            return nullptr;
        return it->second;
    }

    // What foldableNormalisation found: the normalisation to fold, any Flatten between it and the
    // reader, and whether the reader pads with zeros.
    struct NormalisationFold
    {
        const json* normalisation = nullptr;
        const json* flatten = nullptr; // between the two, or null
        bool samePadding = false;      // a convolution whose zero border the fold must keep zero
    };

    // A Dense reading a BatchNormalization (directly or through a Flatten),
    // or a convolution reading one directly, that nothing else reads;
    // nullopt otherwise.
    std::optional<NormalisationFold> foldableNormalisation (const std::string& className, const json& layer, const json& node,
                                                            const std::string& context)
    {
        const json* config = layer.contains ("config") ? &layer["config"] : nullptr;
        const bool convolution = className == "Conv1D" || className == "Conv2D";
        // A convolution qualifies only with 'valid' or 'same' padding; any other padding value
        // leaves the normalisation as a layer of its own.
        const json* padding = convolution && config != nullptr && config->is_object() && config->contains ("padding")
                                ? &(*config)["padding"] : nullptr;
        const bool foldablePadding = padding != nullptr && (*padding == "valid" || *padding == "same");
        if ((className != "Dense" && ! foldablePadding) || node.size() != 1)
            return std::nullopt;
        const Connection connection = parseConnection (node[0], context);
        NormalisationFold fold;
        fold.samePadding = foldablePadding && *padding == "same";
        // For a Dense, the Flatten is looked for first; the assignment inside the condition
        // records it in the fold.
        if (className == "Dense" && (fold.flatten = onlyReaderOf (connection, "Flatten")) != nullptr)
        {
            const std::string flattenContext = "layer '" + connection.layer + "'";
            // The Flatten's single input must in turn be a BatchNormalization that only the
            // Flatten reads.
            fold.normalisation = onlyReaderOf (singleConnection (*fold.flatten, flattenContext), "BatchNormalization");
        }
        else
        {
            fold.normalisation = onlyReaderOf (connection, "BatchNormalization");
        }
        // If a Dense reads a lone Flatten that is not fed by a lone normalisation, no fold happens
        // and the Flatten is built normally.
        if (fold.normalisation == nullptr)
            return std::nullopt;
        return fold;
    }

    json document;
    const json* trainableParams = nullptr;
    const KernelSet& kernels;
    std::unique_ptr<ModelDefinition> model { new ModelDefinition() };
    WorkspacePlan plan;
    // Readers per layer name, filled by countConsumers and output_layers before any fold decision.
    std::map<std::string, int> consumers;
    std::map<std::string, const json*> layersByName;
    // Output tensors per built layer; also the memo for buildLayerNamed.
    std::map<std::string, std::vector<TensorRef>> built;
    std::set<std::string> inProgress;
};

ModelDefinition::ModelDefinition() = default;
ModelDefinition::~ModelDefinition() = default;

// A null kernel set selects the default one, and an empty logger selects standard output.
std::shared_ptr<const ModelDefinition> Model::parse (std::string_view jsonText, Logger logger, const KernelSet* kernels)
{
    ModelBuilder builder (kernels != nullptr ? *kernels : defaultKernelSet());
    return builder.build (jsonText, logger ? logger : Logger (logToStandardOutput));
}

std::unique_ptr<Model> Model::load (std::string_view jsonText, Logger logger)
{
    return std::make_unique<Model> (parse (jsonText, std::move (logger)));
}

// Matches the aligned array new in the constructor; the alignment passed here must stay the same
// as the one used there.
void Model::AlignedDelete::operator() (float* p) const noexcept
{
    ::operator delete[] (p, std::align_val_t (64));
}

// max(..., 1) keeps both allocations non-empty even when the plan needs no floats; the trailing ()
// zero-fills the arena.
Model::Model (std::shared_ptr<const ModelDefinition> definition)
    : shared (std::move (definition)),
      arena (new (std::align_val_t (64)) float[(size_t) std::max (shared->workspaceFloats, 1)]()),
      indexScratch ((size_t) std::max (shared->indexScratchCount, 1))
{
}

Model::~Model() = default;

// Copies inputs[i], which must hold inputShapeList[i].size() floats in input_layers order, to its
// planned offset, and returns a workspace over this instance's arena.
Workspace Model::workspaceWith (const float* const* inputs) noexcept
{
    const Workspace workspace { arena.get(), indexScratch.data() };
    const auto& definition = *shared;
    for (size_t i = 0; i < definition.inputOffsets.size(); ++i)
        std::copy_n (inputs[i], definition.inputShapeList[i].size(), workspace.at (definition.inputOffsets[i]));
    return workspace;
}

// The operations run in build order, which places every layer after its inputs. Concurrent calls
// on one Model would share the same arena.
void Model::predict (const float* const* inputs, float* const* outputs) noexcept
{
    const Workspace workspace = workspaceWith (inputs);
    const auto& definition = *shared;

    for (const auto& operation : definition.operations)
        operation->run (workspace);

    for (size_t i = 0; i < definition.outputOffsets.size(); ++i)
        std::copy_n (workspace.at (definition.outputOffsets[i]), definition.outputShapeList[i].size(), outputs[i]);
}

// Splits the weights into parts equal slices and reads this part's slice: with 1000 weight floats
// and 4 parts, part 1 covers floats 250 to 499. Out-of-range part numbers do nothing.
void Model::warmWeights (int part, int parts) noexcept
{
    if (parts <= 0 || part < 0 || part >= parts)
        return;
    // 16 floats per 64-byte line, so one read per line brings the whole line in.
    constexpr std::size_t lineFloats = 64 / sizeof (float);
    const std::size_t total = shared->weightFloats;
    const std::size_t begin = total * (std::size_t) part / (std::size_t) parts;
    const std::size_t end = total * (std::size_t) (part + 1) / (std::size_t) parts;

    // Independent reads joined by a one-cycle OR, so many lines are in flight at once.
    std::uint32_t bits = 0;
    std::size_t rangeStart = 0;
    for (const auto& range : shared->weightRanges)
    {
        // The overlap of this part's slice with the current range, in the concatenated numbering
        // of all ranges.
        const std::size_t from = std::max (begin, rangeStart), to = std::min (end, rangeStart + range.floats);
        for (std::size_t i = from; i < to; i += lineFloats)
        {
            std::uint32_t word;
            // memcpy reads the float storage as a 32-bit word with defined behaviour.
            std::memcpy (&word, range.data + (i - rangeStart), sizeof word);
            bits |= word;
        }
        rangeStart += range.floats;
        // Ranges after the one that reaches end cannot overlap the slice.
        if (rangeStart >= end)
            break;
    }
    // Storing the combined bits in a member keeps the reads from being removed as unused.
    warmBits = bits;
}

// Copies the inputs in like predict, then lets each operation, in build order, run its precompute
// step on the workspace.
void Model::precompute (const float* const* inputs) noexcept
{
    const Workspace workspace = workspaceWith (inputs);
    for (const auto& operation : shared->operations)
        operation->precompute (workspace);
}

} // namespace nn
