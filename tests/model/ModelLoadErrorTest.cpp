// Files the runtime cannot run exactly as written are refused with an error
// that says which layer and what is wrong, never loaded with wrong arithmetic.
#include "model/ModelJson.h"
#include "model/RunModel.h"
#include <random>
#include <typeinfo>

using json = nlohmann::json;

namespace
{

// input (1, 2) -> Dense(3) -> GRU(2) with initial state -> outputs (sequence, state).
json validModel()
{
    // "in" is a 1 x 2 sequence fed to Dense, and "state" is a 2-vector given as the GRU's second
    // inbound connection, its initial state. Weight counts follow the shapes: Dense has a 2 x 3 =
    // 6 kernel and 3 biases. The GRU over 3 features with 2 units has 3 x 6 = 18 input weights, 2
    // x 6 = 12 recurrent weights and, with reset_after, 2 x 6 = 12 biases.
    ModelJson model;
    model.input ("in", { 1, 2 }).input ("state", { 2 })
         .layer ("Dense", "dense", { { "units", 3 }, { "use_bias", true }, { "activation", "relu" } }, { { "in", 0 } })
         .layer ("GRU", "gru", { { "units", 2 }, { "activation", "tanh" }, { "recurrent_activation", "sigmoid" },
                                 { "use_bias", true }, { "return_sequences", true }, { "return_state", true },
                                 { "reset_after", true } },
                 { { "dense", 0 }, { "state", 0 } })
         .weights ("dense", "weights", std::vector<float> (6, 0.1f)).weights ("dense", "bias", std::vector<float> (3, 0.0f))
         .weights ("gru", "weights", std::vector<float> (18, 0.1f)).weights ("gru", "recurrent_weights", std::vector<float> (12, 0.1f))
         .weights ("gru", "bias", std::vector<float> (12, 0.0f))
         .output ("gru", 0).output ("gru", 1);
    // Declared output shapes are added to the built document in output order: the sequence (1 step
    // x 2 units), then the 2-value state. Some cases below contradict or remove them.
    auto document = model.document();
    document["output_shapes"] = { { 1, 2 }, { 2 } };
    return document;
}

// Returns a reference into the document, so a case's edit lands in the very copy the test then
// loads.
json& layerNamed (json& document, const std::string& name)
{
    for (auto& layer : document["architecture"]["config"]["layers"])
        if (layer["name"] == name)
            return layer;
    // This logic_error is raised inside breakIt, which runs before the try block, so an unknown
    // name fails the test outright instead of passing as a load error.
    throw std::logic_error ("no layer " + name);
}

// One malformed variant: breakIt damages a fresh copy of validModel(), and every string in
// messageParts must appear in the loader's message.
struct Case
{
    const char* name;
    std::function<void (json&)> breakIt;
    std::vector<std::string> messageParts; // each must appear in the error
};

// Each case makes a single change to the valid document, so the expected parts pin down which
// check fires. Worked lengths: 1024 + 977 = 2001 characters is not a multiple of 4; 1022
// characters plus "==" ends the first chunk in padding while a second chunk follows; 1024 + "AAA="
// is 257 groups, 256 x 3 + 2 = 770 bytes, not whole 4-byte floats. A 6-value GRU bias is one 3 x 2
// row, short of the 12 that reset_after needs.
const Case cases[] = {
    { "invalid base64 character", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { "AAAAAA*AAAAAAAAA" }; },
      { "'dense'", "'bias'", "not base64" } },
    { "base64 not in whole groups", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { "AAAAA" }; },
      { "'dense'", "4-character" } },
    { "base64 data after padding", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { "AA==AAAA" }; },
      { "'dense'", "padding" } },
    { "base64 bytes not whole floats", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { "AAA=" }; },
      { "'dense'", "2 bytes" } },
    // The same faults deep in long chunks, where whole groups are decoded at a time.
    { "invalid base64 character in a long chunk", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { std::string (3000, 'A') + "*AAA" }; },
      { "'dense'", "'bias'", "not base64" } },
    { "long base64 not in whole groups", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { std::string (1024, 'A'), std::string (977, 'A') }; },
      { "'dense'", "4-character" } },
    { "long base64 data after padding", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { std::string (1022, 'A') + "==", std::string (1024, 'A') }; },
      { "'dense'", "padding" } },
    { "long base64 bytes not whole floats", [] (json& d) { d["trainable_params"]["dense"]["bias"] = { std::string (1024, 'A') + "AAA=" }; },
      { "'dense'", "770 bytes" } },
    { "wrong Dense kernel size", [] (json& d) { d["trainable_params"]["dense"]["weights"] = std::vector<float> (5, 0.0f); },
      { "'dense'", "'weights'", "holds 5 floats, expected 6", "2 x 3" } },
    { "wrong GRU bias size for reset_after", [] (json& d) { d["trainable_params"]["gru"]["bias"] = std::vector<float> (6, 0.0f); },
      { "'gru'", "'bias'", "expected 12" } },
    { "missing weights", [] (json& d) { d["trainable_params"]["gru"].erase ("recurrent_weights"); },
      { "'gru'", "'recurrent_weights'", "missing" } },
    { "unknown layer class", [] (json& d) { layerNamed (d, "dense")["class_name"] = "LSTM"; },
      { "'dense'", "LSTM", "not supported" } },
    { "Keras 3 style inbound nodes",
      [] (json& d) { layerNamed (d, "dense")["inbound_nodes"] = json::parse (R"([{"args": [{"class_name": "__keras_tensor__"}], "kwargs": {}}])"); },
      { "'dense'", "Keras 3" } },
    { "Keras 3 file", [] (json& d) { d["architecture"]["keras_version"] = "3.3.3"; }, { "keras_version", "3.3.3" } },
    { "channels_first", [] (json& d) { d["image_data_format"] = "channels_first"; }, { "channels_first", "channels_last" } },
    { "no image_data_format", [] (json& d) { d.erase ("image_data_format"); }, { "image_data_format" } },
    { "unknown activation", [] (json& d) { layerNamed (d, "dense")["config"]["activation"] = "swish"; },
      { "'dense'", "swish" } },
    { "connection to a missing layer", [] (json& d) { layerNamed (d, "gru")["inbound_nodes"][0][0][0] = "densee"; },
      { "'gru'", "'densee'", "does not exist" } },
    { "missing output layer", [] (json& d) { d["architecture"]["config"]["output_layers"][1][0] = "gone"; },
      { "'gone'" } },
    { "missing tensor of a layer", [] (json& d) { d["architecture"]["config"]["output_layers"][1][2] = 2; },
      { "tensor 2", "'gru'" } },
    { "initial state of the wrong size", [] (json& d) {
          // The state input is widened to 3 in both its layer and input_shapes, so those two still
          // agree and only the GRU's 2 units disagree with the 3-value initial state.
          layerNamed (d, "state")["config"]["batch_input_shape"] = { nullptr, 3 };
          d["input_shapes"][1] = { 3 }; },
      { "'gru'", "initial state", "3" } },
    { "declared output shape differs", [] (json& d) { d["output_shapes"][0] = { 2 }; },
      { "output_shapes", "'gru'", "1 x 2" } },
    { "declared input shape differs", [] (json& d) { d["input_shapes"][0] = { 2 }; }, { "input_shapes", "'in'" } },
    { "input not listed in input_layers", [] (json& d) { d["architecture"]["config"]["input_layers"].erase (1); },
      { "'state'", "input_layers" } },
    { "layer feeding itself", [] (json& d) { layerNamed (d, "dense")["inbound_nodes"][0][0][0] = "gru"; },
      { "depends on its own output" } },
    { "layer called twice", [] (json& d) {
          // Appending a copy of the first inbound node gives the dense layer a second, identical
          // call.
          auto& nodes = layerNamed (d, "dense")["inbound_nodes"];
          nodes.push_back (nodes[0]); },
      { "'dense'", "more than once" } },
    { "GRU go_backwards", [] (json& d) { layerNamed (d, "gru")["config"]["go_backwards"] = true; },
      { "'gru'", "go_backwards" } },
    { "GRU without reset_after", [] (json& d) { layerNamed (d, "gru")["config"].erase ("reset_after"); },
      { "'gru'", "reset_after" } },
    { "absurd input shape", [] (json& d) { layerNamed (d, "in")["config"]["batch_input_shape"] = { nullptr, 1 << 20, 1 << 20 }; },
      { "1048576 x 1048576" } },
    { "absurd unit count", [] (json& d) { layerNamed (d, "dense")["config"]["units"] = 1ll << 40; }, { "'dense'", "'units'" } },
    { "no outputs", [] (json& d) { d["architecture"]["config"]["output_layers"] = json::array(); d.erase ("output_shapes"); },
      { "no outputs" } },
    { "sequential model", [] (json& d) { d["architecture"]["class_name"] = "Sequential"; }, { "Sequential" } },
};

} // namespace

// The unbroken document must load; otherwise the failures below would say nothing about the single
// change each case makes.
TEST (ModelLoadErrors, TheValidBaseLoads)
{
    EXPECT_NO_THROW (loadQuietly (validModel().dump()));
}

TEST (ModelLoadErrors, RefusesMalformedFilesWithAClearMessage)
{
    for (const auto& c : cases)
    {
        // Each case starts from a fresh valid document, so damage never carries into later cases.
        json document = validModel();
        c.breakIt (document);
        try
        {
            loadQuietly (document.dump());
            // Reached only when loading succeeds. ADD_FAILURE records this and lets the loop go on
            // to the next case.
            ADD_FAILURE() << c.name << ": loaded without error";
        }
        catch (const nn::ModelLoadError& error)
        {
            // Exceptions other than ModelLoadError are not caught here and end the test with an
            // error.
            const std::string message = error.what();
            for (const auto& part : c.messageParts)
                EXPECT_NE (message.find (part), std::string::npos) << c.name << ": \"" << message << "\" lacks \"" << part << "\"";
        }
    }
}

// Each case is a single layer named "layer" fed by one input, so the expected "'layer'" parts
// check that the message names the offending layer.
TEST (ModelLoadErrors, RefusesUnsupportedLayerOptions)
{
    struct OptionCase
    {
        const char* name;
        std::vector<int> inputShape;
        const char* className;
        json config;
        std::vector<std::string> messageParts;
    };
    // Worked shapes: a valid 3-tap kernel over 2 steps leaves no output; Reshape of 6 values to 4
    // changes the count; cropping 2 + 2 from 4 steps leaves nothing; a GRU over shape (4) has no
    // time axis.
    const OptionCase optionCases[] = {
        { "strided convolution", { 8, 1 }, "Conv1D",
          { { "filters", 1 }, { "kernel_size", { 3 } }, { "strides", { 2 } }, { "padding", "valid" } }, { "'layer'", "strides" } },
        { "dilated convolution", { 8, 1 }, "Conv1D",
          { { "filters", 1 }, { "kernel_size", { 3 } }, { "dilation_rate", { 2 } }, { "padding", "valid" } }, { "dilation_rate" } },
        { "causal padding", { 8, 1 }, "Conv1D", { { "filters", 1 }, { "kernel_size", { 3 } }, { "padding", "causal" } }, { "causal" } },
        { "channels_first convolution", { 1, 8, 1 }, "Conv2D",
          { { "filters", 1 }, { "kernel_size", { 1, 3 } }, { "padding", "same" }, { "data_format", "channels_first" } },
          { "'layer'", "channels_first" } },
        { "valid kernel larger than input", { 2, 1 }, "Conv1D", { { "filters", 1 }, { "kernel_size", { 3 } }, { "padding", "valid" } },
          { "larger than its input" } },
        { "batch norm on another axis", { 4, 2 }, "BatchNormalization", { { "axis", 1 } }, { "'layer'", "last axis" } },
        { "time-distributed dense", { 2, 3, 1 }, "TimeDistributed",
          { { "layer", { { "class_name", "Dense" }, { "config", { { "units", 1 } } } } } }, { "'layer'", "Dense" } },
        { "reshape changing the size", { 6 }, "Reshape", { { "target_shape", { 4 } } }, { "'layer'", "cannot reshape" } },
        { "cropping everything", { 4, 1 }, "Cropping1D", { { "cropping", { 2, 2 } } }, { "'layer'", "does not fit" } },
        { "GRU on a vector", { 4 }, "GRU",
          { { "units", 1 }, { "activation", "tanh" }, { "recurrent_activation", "sigmoid" }, { "reset_after", true } }, { "'layer'", "sequence" } },
    };

    for (const auto& c : optionCases)
    {
        ModelJson model;
        // output() without a tensor index uses tensor 0.
        model.input ("in", c.inputShape).layer (c.className, "layer", c.config, { { "in", 0 } }).output ("layer");
        try
        {
            loadQuietly (model.text());
            ADD_FAILURE() << c.name << ": loaded without error";
        }
        catch (const nn::ModelLoadError& error)
        {
            const std::string message = error.what();
            for (const auto& part : c.messageParts)
                EXPECT_NE (message.find (part), std::string::npos) << c.name << ": \"" << message << "\" lacks \"" << part << "\"";
        }
    }
}

TEST (ModelLoadErrors, RefusesStoredValuesThatContradictTheLayer)
{
    // Each time step of the 2 x 5 x 1 input is 5 x 1, and cropping (0, 1) leaves 4, so the stored
    // td_input_len 4 and td_output_len 3 both disagree with what the layer gives.
    ModelJson wrongRanks;
    wrongRanks.input ("in", { 2, 5, 1 })
        .layer ("TimeDistributed", "td", { { "layer", { { "class_name", "Cropping1D" }, { "config", { { "cropping", { 0, 1 } } } } } } }, { { "in", 0 } })
        .weights ("td", "td_input_len", { 4 }).weights ("td", "td_output_len", { 3 })
        .output ("td");
    EXPECT_THROW (loadQuietly (wrongRanks.text()), nn::ModelLoadError);

    ModelJson negativeVariance;
    // A moving variance of -1 plus epsilon 0.001 stays negative and has no real square root; the
    // test expects the loader to refuse it.
    negativeVariance.input ("in", { 2 })
        .layer ("BatchNormalization", "norm", { { "axis", -1 }, { "epsilon", 0.001 } }, { { "in", 0 } })
        .weights ("norm", "moving_mean", { 0, 0 }).weights ("norm", "moving_variance", { 1, -1 })
        .weights ("norm", "gamma", { 1, 1 }).weights ("norm", "beta", { 0, 0 })
        .output ("norm");
    EXPECT_THROW (loadQuietly (negativeVariance.text()), nn::ModelLoadError);
}

TEST (ModelLoadErrors, NotJsonAtAll)
{
    // A truncated object, an empty text and a top-level array must all come out as ModelLoadError;
    // EXPECT_THROW fails on any other exception type.
    EXPECT_THROW (loadQuietly ("{\"architecture\": "), nn::ModelLoadError);
    EXPECT_THROW (loadQuietly (""), nn::ModelLoadError);
    EXPECT_THROW (loadQuietly ("[1, 2]"), nn::ModelLoadError);
}

TEST (ModelLoadErrors, CorruptedTextLoadsOrFailsWithModelLoadErrorOnly)
{
    // Random single-character damage anywhere in a valid file: each variant must
    // either load or throw ModelLoadError, never another exception or a crash.
    const std::string valid = validModel().dump();
    // Digits, JSON punctuation and base64 characters, so the damage hits structure, numbers and
    // weight text alike.
    const std::string replacements = "0123456789-.,:[]{}\"aZ=+/ e";
    // A fixed seed yields the same 3000 variants on every run, so a reported damage position can
    // be reproduced.
    std::mt19937 generator (7);

    for (int variant = 0; variant < 3000; ++variant)
    {
        std::string text = valid;
        // Taken modulo the text's length, the position always indexes a character of the valid
        // text.
        const size_t position = generator() % text.size();
        text[position] = replacements[generator() % replacements.size()];
        // Every tenth variant is also cut off at the damaged position.
        if (variant % 10 == 0)
            text.resize (position); // truncated file

        try
        {
            loadQuietly (text);
        }
        catch (const nn::ModelLoadError&)
        {
        }
        catch (const std::exception& error)
        {
            // typeid names the dynamic type of the exception that escaped. A crash or a non-std
            // exception is not caught here at all and stops the run.
            ADD_FAILURE() << "damage at " << position << " threw " << typeid (error).name() << ": " << error.what();
        }
    }
}
