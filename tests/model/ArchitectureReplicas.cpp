/*
 * Builds the two full-size model documents, one per function, as JSON graphs filled with
 * pseudo-random weights. ReplicaBuilder wraps a ModelJson. Each helper adds one layer with its
 * config and inbound node, then attaches that layer's weight arrays. Every array takes the next
 * seed in turn, so the same starting seed and the same call order always produce the same weights.
 * finish copies the document and sets the model name and the expected output shapes.
 */
#include "model/ArchitectureReplicas.h"

#include "model/ModelJson.h"
#include "model/ReferenceMath.h"

using json = nlohmann::json;

namespace
{

class ReplicaBuilder
{
public:
    explicit ReplicaBuilder (std::uint32_t seed) : seed (seed) {}

    // Public so the replica functions can add the inputs, outputs and special layers that no
    // helper covers.
    ModelJson model;

    void reshape (const std::string& name, const std::string& from, json target)
    {
        model.layer ("Reshape", name, { { "target_shape", target } }, { { from, 0 } });
    }

    // The axis is written as a one-element array. The four per-channel arrays are each drawn with
    // their own seed, in the order gamma, beta, mean, variance.
    void batchNorm (const std::string& name, const std::string& from, int channels, int axis)
    {
        model.layer ("BatchNormalization", name, { { "axis", json { axis } }, { "epsilon", 0.001 }, { "center", true }, { "scale", true } },
                     { { from, 0 } });
        model.weights (name, "gamma", values (channels, 0.5f, 1.0f)).weights (name, "beta", values (channels, 0.0f, 0.1f))
             .weights (name, "moving_mean", values (channels, 0.0f, 0.5f)).weights (name, "moving_variance", values (channels, 1.0f, 0.5f));
    }

    // The kernel holds filters * k * in values. For example, equalisation's ConvIn1 has 24 * 5 * 1
    // = 120.
    void conv1d (const std::string& name, const std::string& from, int in, int filters, int k, const char* padding, const char* activation)
    {
        model.layer ("Conv1D", name, { { "filters", filters }, { "kernel_size", { k } }, { "strides", { 1 } }, { "padding", padding },
                                       { "data_format", "channels_last" }, { "dilation_rate", { 1 } }, { "groups", 1 },
                                       { "activation", activation }, { "use_bias", true } },
                     { { from, 0 } });
        model.weights (name, "weights", values (filters * k * in, 0.0f, 0.3f)).weights (name, "bias", values (filters, 0.0f, 0.1f));
    }

    // Activation is always relu, and the kernel holds filters * kh * kw * in values.
    void conv2d (const std::string& name, const std::string& from, int in, int filters, int kh, int kw, const char* padding)
    {
        model.layer ("Conv2D", name, { { "filters", filters }, { "kernel_size", { kh, kw } }, { "strides", { 1, 1 } }, { "padding", padding },
                                       { "data_format", "channels_last" }, { "dilation_rate", { 1, 1 } }, { "groups", 1 },
                                       { "activation", "relu" }, { "use_bias", true } },
                     { { from, 0 } });
        model.weights (name, "weights", values (filters * kh * kw * in, 0.0f, 0.3f)).weights (name, "bias", values (filters, 0.0f, 0.1f));
    }

    // The kernel holds in * units values. In noise reduction, DenseBeforeGru takes 2880 * 128.
    void dense (const std::string& name, const std::string& from, int in, int units, const char* activation)
    {
        model.layer ("Dense", name, { { "units", units }, { "activation", activation }, { "use_bias", true } }, { { from, 0 } });
        model.weights (name, "weights", values (in * units, 0.0f, 0.05f)).weights (name, "bias", values (units, 0.0f, 0.1f));
    }

    // The layer takes two inbound nodes: the sequence and an initial state. return_state is always
    // true, so output index 1 is the final state. When reset_after is set, the bias has separate
    // input and recurrent halves, 6 * units values in all; otherwise it has 3 * units. GRU1 in
    // noise reduction therefore takes 6 * 128 = 768 bias values.
    void gru (const std::string& name, const std::string& from, const std::string& state, int in, int units,
              const char* recurrentActivation, bool resetAfter, bool returnSequences)
    {
        model.layer ("GRU", name, { { "units", units }, { "activation", "tanh" }, { "recurrent_activation", recurrentActivation },
                                    { "use_bias", true }, { "return_sequences", returnSequences }, { "return_state", true },
                                    { "go_backwards", false }, { "stateful", false }, { "unroll", false }, { "time_major", false },
                                    { "reset_after", resetAfter } },
                     { { from, 0 }, { state, 0 } });
        model.weights (name, "weights", values (in * 3 * units, 0.0f, 0.1f))
             .weights (name, "recurrent_weights", values (units * 3 * units, 0.0f, 0.1f))
             .weights (name, "bias", values ((resetAfter ? 6 : 3) * units, 0.0f, 0.1f));
    }

    void flatten (const std::string& name, const std::string& from)
    {
        model.layer ("Flatten", name, { { "data_format", "channels_last" } }, { { from, 0 } });
    }

    void upSampling (const std::string& name, const std::string& from)
    {
        model.layer ("UpSampling1D", name, { { "size", 2 } }, { { from, 0 } });
    }

    // The method is const and works on a copy of the document, so the builder can be finished more
    // than once.
    json finish (const char* modelName, json outputShapes) const
    {
        auto document = model.document();
        document["architecture"]["config"]["name"] = modelName;
        document["output_shapes"] = outputShapes;
        return document;
    }

private:
    // Each call uses up one seed, so inserting or reordering a helper call changes every array
    // drawn after it.
    std::vector<float> values (int count, float centre, float spread)
    {
        auto v = reference::randomValues (size_t (count), seed++, spread);
        for (auto& x : v)
            x += centre;
        return v;
    }

    // The next seed to use. It advances once per weight array.
    std::uint32_t seed;
};

} // namespace

// Shapes trace as follows. input_1 (3x128) is reshaped to 3x128x1, and cropping 8 steps from the
// end of each of the 3 slices gives 3x120x1. ConvIn1, a valid 3x1 kernel, gives 1x120x32. The two
// same-padded convolutions give 1x120x24, and flatten gives 120 * 24 = 2880, the Dense input size.
json noiseReductionReplica (std::uint32_t seed)
{
    ReplicaBuilder b (seed);
    b.model.input ("input_1", { 3, 128 }).input ("input_2", { 1, 1 }).input ("input_3", { 128 }).input ("input_4", { 256 });
    b.reshape ("reshape", "input_1", { 3, 128, 1 });
    b.model.layer ("TimeDistributed", "time_distributed",
                   { { "layer", { { "class_name", "Cropping1D" }, { "config", { { "name", "cropping1d" }, { "cropping", { 0, 8 } } } } } } },
                   { { "reshape", 0 } });
    b.model.weights ("time_distributed", "td_input_len", { 3 }).weights ("time_distributed", "td_output_len", { 3 });
    // One channel on axis 3, the last axis of the 4-D tensor.
    b.batchNorm ("NormIn1", "time_distributed", 1, 3);
    b.conv2d ("ConvIn1", "NormIn1", 1, 32, 3, 1, "valid");
    b.conv2d ("ConvIn3", "ConvIn1", 32, 24, 1, 3, "same");
    b.conv2d ("ConvIn4", "ConvIn3", 24, 24, 1, 3, "same");
    b.batchNorm ("NormIn2", "ConvIn4", 24, 3);
    b.flatten ("flatten", "NormIn2");
    b.dense ("DenseBeforeGru", "flatten", 2880, 128, "relu");
    b.reshape ("reshape_1", "DenseBeforeGru", { 1, 128 });
    // 128 features from reshape_1 plus 1 from input_2 make the 129 inputs GRU1 expects.
    b.model.layer ("Concatenate", "concatenate", { { "axis", -1 } }, { { "reshape_1", 0 }, { "input_2", 0 } });
    b.gru ("GRU1", "concatenate", "input_3", 129, 128, "sigmoid", true, true);
    // GRU1's sequence (128), reshape_1 (128) and input_2 (1) join into the 257 inputs of GRU2s.
    b.model.layer ("Concatenate", "concatenate_1", { { "axis", -1 } }, { { "GRU1", 0 }, { "reshape_1", 0 }, { "input_2", 0 } });
    b.gru ("GRU2s", "concatenate_1", "input_4", 257, 256, "sigmoid", true, false);
    b.dense ("Dense", "GRU2s", 256, 128, "relu");
    // The 128 outputs become 32 steps of 4 channels. Two upsamplings double them to 64 and then
    // 128, and ConvOut4's single filter flattens to 128.
    b.reshape ("reshape_2", "Dense", { 32, 4 });
    b.batchNorm ("NormOut1", "reshape_2", 4, 2);
    b.conv1d ("ConvOut0", "NormOut1", 4, 64, 3, "same", "relu");
    b.upSampling ("up_sampling1d", "ConvOut0");
    b.conv1d ("ConvOut1", "up_sampling1d", 64, 32, 3, "same", "relu");
    b.upSampling ("up_sampling1d_1", "ConvOut1");
    b.conv1d ("ConvOut3", "up_sampling1d_1", 32, 16, 3, "same", "tanh");
    b.conv1d ("ConvOut4", "ConvOut3", 16, 1, 1, "same", "linear");
    b.flatten ("birds", "ConvOut4");
    // A second head reads GRU2s directly, alongside the Dense decoder branch.
    b.dense ("speech_presence_out", "GRU2s", 256, 128, "sigmoid");
    // The GRU outputs at index 1 are their states, 128 and 256 wide, which matches the declared
    // output_shapes.
    b.model.output ("birds").output ("GRU1", 1).output ("GRU2s", 1).output ("speech_presence_out");
    return b.finish ("functional_1", { { 128 }, { 128 }, { 256 }, { 128 } });
}

// input_2 is reshaped to 128x1. The valid kernels of size 5 shrink it to 124 and then 120, and
// ConvIn3 keeps 120 with 16 channels, so flatten gives 1920.
json equalisationReplica (std::uint32_t seed)
{
    ReplicaBuilder b (seed);
    b.model.input ("input_2", { 1, 128 }).input ("input_5", { 128 }).input ("input_6", { 192 });
    b.reshape ("reshape_3", "input_2", { 128, 1 });
    b.batchNorm ("norm1", "reshape_3", 1, 2);
    b.conv1d ("ConvIn1", "norm1", 1, 24, 5, "valid", "relu");
    b.batchNorm ("norm2", "ConvIn1", 24, 2);
    b.conv1d ("ConvIn2", "norm2", 24, 32, 5, "valid", "relu");
    b.batchNorm ("norm3", "ConvIn2", 32, 2);
    b.conv1d ("ConvIn3", "norm3", 32, 16, 3, "same", "relu");
    b.batchNorm ("norm4", "ConvIn3", 16, 2);
    b.flatten ("flatten_2", "norm4");
    b.dense ("DenseBeforeGru", "flatten_2", 1920, 192, "relu");
    b.reshape ("reshape_4", "DenseBeforeGru", { 1, 192 });
    b.gru ("GRU1", "reshape_4", "input_5", 192, 128, "hard_sigmoid", false, true);
    // GRU1's 128 outputs plus reshape_4's 192 give the 320 inputs of GRU2s.
    b.model.layer ("Concatenate", "concatenate_2", { { "axis", -1 } }, { { "GRU1", 0 }, { "reshape_4", 0 } });
    b.gru ("GRU2s", "concatenate_2", "input_6", 320, 192, "hard_sigmoid", false, false);
    b.dense ("Dense", "GRU2s", 192, 192, "relu");
    // 192 values become 64 steps of 3 channels. One upsampling gives 128 steps, which end as the
    // 128-value birds output.
    b.reshape ("reshape_5", "Dense", { 64, 3 });
    b.conv1d ("ConvOut1", "reshape_5", 3, 32, 3, "same", "relu");
    b.upSampling ("up_sampling1d_2", "ConvOut1");
    b.conv1d ("ConvOut3", "up_sampling1d_2", 32, 16, 3, "same", "tanh");
    b.conv1d ("ConvOut4", "ConvOut3", 16, 1, 1, "same", "linear");
    b.flatten ("birds", "ConvOut4");
    b.model.output ("birds").output ("GRU1", 1).output ("GRU2s", 1);
    return b.finish ("model_2", { { 128 }, { 128 }, { 192 } });
}
