// Each layer's arithmetic against values worked out by hand or by the plain
// loops in ReferenceMath.h.
#include "model/ModelJson.h"
#include "model/ReferenceMath.h"
#include "model/RunModel.h"
#include <array>

using json = nlohmann::json;

namespace
{

constexpr float tightTolerance = 1e-5f;

// Builds a one-layer model: input 'in' of the given shape feeds a layer named 'layer', which is
// the only output. Callers add weights under the name 'layer'.
ModelJson singleLayer (const std::vector<int>& inputShape, const std::string& className, json config)
{
    ModelJson model;
    model.input ("in", inputShape).layer (className, "layer", std::move (config), { { "in", 0 } }).output ("layer");
    return model;
}

} // namespace

TEST (LayerArithmetic, DenseByHand)
{
    // x W + b with x = [1, 2], W = [[1, 0, -1], [2, 1, 0.5]], b = [0.5, -3, 0]:
    // [5, 2, 0] + b = [5.5, -1, 0]; relu clears the negative unit.
    auto model = singleLayer ({ 2 }, "Dense", { { "units", 3 }, { "use_bias", true }, { "activation", "relu" } });
    // Weights are listed row by row over inputs: { 1, 0, -1 } is what x[0] contributes to the
    // three units.
    model.weights ("layer", "weights", { 1, 0, -1, 2, 1, 0.5f }).weights ("layer", "bias", { 0.5f, -3, 0 });

    expectNear (runModel (model.text(), { { 1, 2 } })[0], { 5.5f, 0, 0 }, tightTolerance);
}

TEST (LayerArithmetic, DenseAppliesAlongLastAxisOfEachRow)
{
    const int rows = 3, in = 5, units = 4;
    const auto x = reference::randomValues (rows * in, 1);
    const auto w = reference::randomValues (in * units, 2);

    auto model = singleLayer ({ rows, in }, "Dense", { { "units", units }, { "use_bias", false }, { "activation", "linear" } });
    model.weights ("layer", "weights", w);

    std::vector<float> expected;
    // The same in x units matrix applies to every row, so row r's sums read only x[r * in] through
    // x[r * in + in - 1].
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < units; ++j)
        {
            double sum = 0;
            for (int i = 0; i < in; ++i)
                sum += double (x[r * in + i]) * w[i * units + j];
            expected.push_back (float (sum));
        }
    expectNear (runModel (model.text(), { x })[0], expected, tightTolerance);
}

TEST (LayerArithmetic, Conv1DByHand)
{
    struct Case
    {
        std::vector<float> kernel;
        std::string padding;
        std::vector<float> expected;
    };
    // Input [1, 2, 3, 4], one channel, one filter, no bias. 'same' pads
    // floor((k - 1) / 2) zeros before and the rest after.
    const Case cases[] = {
        { { 1, 0, -1 }, "same", { -2, -2, -2, 3 } },
        { { 1, 0, -1 }, "valid", { -2, -2 } },
        { { 1, 10 }, "same", { 21, 32, 43, 4 } }, // even kernel: nothing before, one zero after
    };

    // The kernel is applied without flipping. With 'same' and { 1, 0, -1 }, output 0 sees [0, 1,
    // 2] and gives -2, and the last output sees [3, 4, 0] and gives 3. With { 1, 10 }, output 0 is
    // 1 + 2 * 10 = 21 and the last is 4 + 0 * 10 = 4.
    for (const auto& c : cases)
    {
        auto model = singleLayer ({ 4, 1 }, "Conv1D",
                                  { { "filters", 1 }, { "kernel_size", { (int) c.kernel.size() } }, { "strides", { 1 } },
                                    { "padding", c.padding }, { "dilation_rate", { 1 } }, { "use_bias", false },
                                    { "activation", "linear" } });
        model.weights ("layer", "weights", c.kernel);
        // The padding name labels any failure.
        expectNear (runModel (model.text(), { { 1, 2, 3, 4 } })[0], c.expected, tightTolerance, c.padding);
    }
}

TEST (LayerArithmetic, ConvolutionsMatchReference)
{
    struct Case
    {
        const char* name;
        bool twoD;
        int height, width, channels, filters, kh, kw;
        bool same;
    };
    const Case cases[] = {
        { "Conv1D k3 same", false, 1, 16, 4, 6, 1, 3, true },
        { "Conv1D k5 valid", false, 1, 16, 3, 5, 1, 5, false },
        { "Conv2D 3x1 valid", true, 3, 12, 2, 5, 3, 1, false },
        { "Conv2D 1x3 same", true, 1, 12, 4, 3, 1, 3, true },
        { "Conv2D 3x3 same", true, 4, 5, 2, 3, 3, 3, true },
        { "Conv2D 2x2 same", true, 4, 5, 2, 3, 2, 2, true },
    };

    for (const auto& c : cases)
    {
        const auto x = reference::randomValues (size_t (c.height * c.width * c.channels), 10);
        const auto kernel = reference::randomValues (size_t (c.filters * c.kh * c.kw * c.channels), 11);
        const auto bias = reference::randomValues (size_t (c.filters), 12);

        // channels_last is set explicitly, matching input shapes that list channels last.
        json config = { { "filters", c.filters }, { "padding", c.same ? "same" : "valid" }, { "use_bias", true },
                        { "activation", "linear" }, { "data_format", "channels_last" } };
        config["kernel_size"] = c.twoD ? json { c.kh, c.kw } : json { c.kw };
        config["strides"] = c.twoD ? json { 1, 1 } : json { 1 };

        const auto inputShape = c.twoD ? std::vector<int> { c.height, c.width, c.channels } : std::vector<int> { c.width, c.channels };
        auto model = singleLayer (inputShape, c.twoD ? "Conv2D" : "Conv1D", config);
        model.weights ("layer", "weights", kernel).weights ("layer", "bias", bias);

        // outH and outW receive the reference's output size, which the check below compares with
        // the loaded model's; the Conv1D cases compare only width and filters.
        int outH = 0, outW = 0;
        const auto expected = reference::conv2d (x, c.height, c.width, c.channels, kernel, bias, c.filters, c.kh, c.kw, c.same, outH, outW);
        // This load only reads the output shape; runModel loads the text again to run it.
        const auto loaded = loadQuietly (model.text());
        const std::vector<int> expectedShape = c.twoD ? std::vector<int> { outH, outW, c.filters } : std::vector<int> { outW, c.filters };
        EXPECT_EQ (loaded->outputShapes()[0].dims, expectedShape) << c.name;
        expectNear (runModel (model.text(), { x })[0], expected, tightTolerance, c.name);
    }
}

TEST (LayerArithmetic, BatchNormalizationByHand)
{
    // Channel 0: (5 - 1) * 4 / sqrt(3 + 1) + 0.5 = 8.5; channel 1: (2 - 0) * 1 / sqrt(0 + 1) - 1 = 1.
    auto model = singleLayer ({ 2, 2 }, "BatchNormalization", { { "axis", json { 2 } }, { "epsilon", 1.0 }, { "center", true }, { "scale", true } });
    model.weights ("layer", "moving_mean", { 1, 0 }).weights ("layer", "moving_variance", { 3, 0 })
         .weights ("layer", "gamma", { 4, 1 }).weights ("layer", "beta", { 0.5f, -1 });

    // Input [5, 2, 1, 1] is two steps of channels 0 and 1. The second step gives (1 - 1) * 4 / 2 +
    // 0.5 = 0.5 and (1 - 0) * 1 / 1 - 1 = 0.
    expectNear (runModel (model.text(), { { 5, 2, 1, 1 } })[0], { 8.5f, 1, 0.5f, 0 }, tightTolerance);

    // Without scale and centre only mean and variance apply: (5 - 1) / 2 = 2.
    auto plain = singleLayer ({ 1 }, "BatchNormalization", { { "axis", -1 }, { "epsilon", 1.0 }, { "center", false }, { "scale", false } });
    plain.weights ("layer", "moving_mean", { 1 }).weights ("layer", "moving_variance", { 3 });
    expectNear (runModel (plain.text(), { { 5 } })[0], { 2 }, tightTolerance);
}

TEST (LayerArithmetic, UpSampling1DRepeatsEachStep)
{
    const auto model = singleLayer ({ 2, 2 }, "UpSampling1D", { { "size", 3 } });
    // Each step of two channels repeats three times in place: [1, 2] three times, then [3, 4]
    // three times. Tolerance 0, since values are only copied.
    expectNear (runModel (model.text(), { { 1, 2, 3, 4 } })[0], { 1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4 }, 0.0f);
}

TEST (LayerArithmetic, CroppingPlainAndUnderTimeDistributed)
{
    // (2 steps, 5 positions, 1 channel): drop 1 position at the start, 2 at the end of each step.
    auto wrapped = singleLayer ({ 2, 5, 1 }, "TimeDistributed",
                                { { "layer", { { "class_name", "Cropping1D" }, { "config", { { "name", "crop" }, { "cropping", { 1, 2 } } } } } } });
    // Two one-value arrays stored under the wrapper, which parameterCount counts as 2 below.
    wrapped.weights ("layer", "td_input_len", { 3 }).weights ("layer", "td_output_len", { 3 });
    const auto loaded = loadQuietly (wrapped.text());
    EXPECT_EQ (loaded->outputShapes()[0].dims, (std::vector<int> { 2, 2, 1 }));
    EXPECT_EQ (loaded->parameterCount(), 2u);
    // Each step keeps positions 1 and 2 of its five: 1 and 2 from the first, 11 and 12 from the
    // second.
    expectNear (runModel (wrapped.text(), { { 0, 1, 2, 3, 4, 10, 11, 12, 13, 14 } })[0], { 1, 2, 11, 12 }, 0.0f);

    // (4 steps, 2 channels): drop the first step only.
    const auto plain = singleLayer ({ 4, 2 }, "Cropping1D", { { "cropping", { 1, 0 } } });
    expectNear (runModel (plain.text(), { { 0, 1, 2, 3, 4, 5, 6, 7 } })[0], { 2, 3, 4, 5, 6, 7 }, 0.0f);
}

TEST (LayerArithmetic, ConcatenateJoinsLastAxisInConnectionOrder)
{
    ModelJson model;
    model.input ("a", { 2, 2 }).input ("b", { 2, 1 })
         .layer ("Concatenate", "join", { { "axis", -1 } }, { { "b", 0 }, { "a", 0 }, { "b", 0 } })
         .output ("join");
    // The connections b, a, b give per step b's value, then a's two, then b's again: step 0 is 9,
    // 1, 2, 9 and step 1 is 8, 3, 4, 8. The same input may appear more than once.
    expectNear (runModel (model.text(), { { 1, 2, 3, 4 }, { 9, 8 } })[0], { 9, 1, 2, 9, 8, 3, 4, 8 }, 0.0f);
}

TEST (LayerArithmetic, ReshapeAndFlattenKeepDataOrder)
{
    // Reshape (6) -> (3, 2) then a Dense per row shows which values share a row.
    ModelJson model;
    // The -1 in target_shape becomes 6 / 3 = 2, so the rows are [1, 2], [3, 4] and [5, 6], and the
    // weights { 1, 10 } give 1 + 20 = 21, 43 and 65. Flattening (3, 1) leaves that order
    // unchanged.
    model.input ("in", { 6 })
         .layer ("Reshape", "rows", { { "target_shape", { 3, -1 } } }, { { "in", 0 } })
         .layer ("Dense", "sum", { { "units", 1 }, { "use_bias", false }, { "activation", "linear" } }, { { "rows", 0 } })
         .layer ("Flatten", "flat", { { "data_format", "channels_last" } }, { { "sum", 0 } })
         .weights ("sum", "weights", { 1, 10 })
         .output ("flat");
    expectNear (runModel (model.text(), { { 1, 2, 3, 4, 5, 6 } })[0], { 21, 43, 65 }, tightTolerance);
}

TEST (LayerArithmetic, Activations)
{
    const std::vector<float> x = { -3, -1, -0.25f, 0, 1, 2.4f, 3 };
    struct Case
    {
        const char* name;
        std::function<float (float)> f;
    };
    const Case cases[] = {
        { "linear", [] (float v) { return v; } },
        { "relu", [] (float v) { return std::max (v, 0.0f); } },
        { "sigmoid", reference::sigmoid },
        { "tanh", [] (float v) { return std::tanh (v); } },
        // Keras 2 form, not the x / 6 + 0.5 of later releases: -3 -> 0, 2.4 -> 0.98, 3 -> 1.
        { "hard_sigmoid", reference::hardSigmoidKeras2 },
    };

    for (const auto& c : cases)
    {
        // Identity weights so the Dense layer passes x to its activation unchanged.
        const int n = int (x.size());
        std::vector<float> identity (size_t (n * n), 0.0f);
        for (int i = 0; i < n; ++i)
            identity[size_t (i * n + i)] = 1.0f;

        auto model = singleLayer ({ n }, "Dense", { { "units", n }, { "use_bias", false }, { "activation", c.name } });
        model.weights ("layer", "weights", identity);

        std::vector<float> expected;
        for (float v : x)
            expected.push_back (c.f (v));
        expectNear (runModel (model.text(), { x })[0], expected, 2e-6f, c.name);
    }
    // Pins the reference itself to the Keras 2 value 0.2 * 2.4 + 0.5 = 0.98, so the Dense check
    // above cannot pass against a reference of another form.
    EXPECT_NEAR (reference::hardSigmoidKeras2 (2.4f), 0.98f, 1e-6f);
}

TEST (LayerArithmetic, WeightsAsPlainNumbersAndOddChunking)
{
    // The same Dense with weights stored three ways gives the same result.
    const auto w = reference::randomValues (12, 5);
    const auto x = reference::randomValues (4, 6);
    std::vector<std::vector<float>> results;
    // A chunk length of 0 stores plain JSON numbers. The 12 floats make 64 base64 characters,
    // which 7 splits into nine chunks of 7 and one of 1, while 1024 keeps them as one chunk.
    for (size_t chunkLength : { size_t (1024), size_t (7), size_t (0) })
    {
        auto model = singleLayer ({ 4 }, "Dense", { { "units", 3 }, { "use_bias", false }, { "activation", "linear" } });
        model.weights ("layer", "weights", w, chunkLength);
        results.push_back (runModel (model.text(), { x })[0]);
    }
    // Exact equality: all three storage forms must load the same weights.
    EXPECT_EQ (results[0], results[1]);
    EXPECT_EQ (results[0], results[2]);
}

TEST (LayerArithmetic, NormalisationBeforeConvolutionMatchesReference)
{
    // The runtime folds the normalisation into the convolution. With 'same'
    // padding the folded kernel meets raw input, so the border must hold what
    // the normalisation takes to zero; with a zero gamma nothing does, and the
    // normalisation has to run by itself. 16 channels take the kernels' path
    // that skips zero inputs, border included.
    struct Case { const char* name; bool twoD, same; int kh, kw, channels; bool zeroGamma; };
    const Case cases[] = { { "Conv1D k5 valid", false, false, 1, 5, 4, false },
                           { "Conv1D k3 same", false, true, 1, 3, 4, false },
                           { "Conv1D k3 same, 16 channels", false, true, 1, 3, 16, false },
                           { "Conv1D k4 same, 32 channels", false, true, 1, 4, 32, false },
                           { "Conv1D k3 same, a zero gamma", false, true, 1, 3, 16, true },
                           { "Conv2D 3x1 valid", true, false, 3, 1, 4, false },
                           { "Conv2D 1x3 same", true, true, 1, 3, 4, false },
                           { "Conv2D 3x3 same", true, true, 3, 3, 4, false } };
    const int height = 3, width = 12, filters = 6;

    for (const auto& c : cases)
    {
        const int rows = c.twoD ? height : 1, channels = c.channels;
        auto x = reference::randomValues (size_t (rows * width * channels), 60, 3.0f);
        // Every channel count here is even, so even flat indices always land on even channels.
        // Channels 0, 2, 4, ... are therefore zero at every position.
        for (size_t i = 0; i < x.size(); i += 2)
            x[i] = 0.0f; // as after a ReLU
        std::vector<float> mean, variance, gamma, beta;
        for (int ch = 0; ch < channels; ++ch)
        {
            // The per-channel parameters repeat every four channels; channel 2 has a negative
            // gamma and variance 0.25.
            mean.push_back (std::array { 0.5f, -1.0f, 0.0f, 2.0f }[size_t (ch % 4)]);
            variance.push_back (std::array { 1.0f, 4.0f, 0.25f, 2.0f }[size_t (ch % 4)]);
            gamma.push_back (std::array { 1.5f, 1.0f, -0.5f, 2.0f }[size_t (ch % 4)]);
            beta.push_back (std::array { 0.25f, -1.0f, 3.0f, 0.0f }[size_t (ch % 4)]);
        }
        // Channel 1 then normalises every value to its beta, -1, whatever the input.
        if (c.zeroGamma)
            gamma[1] = 0.0f;
        const auto kernel = reference::randomValues (size_t (filters * c.kh * c.kw * channels), 61);
        const auto bias = reference::randomValues (size_t (filters), 62);

        json config = { { "filters", filters }, { "padding", c.same ? "same" : "valid" }, { "use_bias", true }, { "activation", "linear" } };
        config["kernel_size"] = c.twoD ? json { c.kh, c.kw } : json { c.kw };
        config["strides"] = c.twoD ? json { 1, 1 } : json { 1 };
        ModelJson model;
        model.input ("in", c.twoD ? std::vector<int> { height, width, channels } : std::vector<int> { width, channels })
             .layer ("BatchNormalization", "norm", { { "axis", -1 }, { "epsilon", 0.001 }, { "center", true }, { "scale", true } }, { { "in", 0 } })
             .weights ("norm", "moving_mean", mean).weights ("norm", "moving_variance", variance)
             .weights ("norm", "gamma", gamma).weights ("norm", "beta", beta)
             .layer (c.twoD ? "Conv2D" : "Conv1D", "conv", config, { { "norm", 0 } })
             .weights ("conv", "weights", kernel).weights ("conv", "bias", bias).output ("conv");

        std::vector<float> normalised (x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const size_t ch = i % size_t (channels);
            // The reference normalises with the same epsilon, 0.001, and only then convolves, as
            // an unfolded model would.
            normalised[i] = (x[i] - mean[ch]) * gamma[ch] / std::sqrt (variance[ch] + 0.001f) + beta[ch];
        }
        int outH = 0, outW = 0;
        const auto expected = reference::conv2d (normalised, rows, width, channels, kernel, bias, filters, c.kh, c.kw, c.same, outH, outW);
        // Float sums of up to 128 products reach about 40 here: allow their
        // rounding relative to the largest output.
        float peak = 0.0f;
        for (float v : expected)
            peak = std::max (peak, std::abs (v));
        // For example, a peak of 40 gives a tolerance of 4e-5, while small outputs keep the 1e-5
        // floor.
        expectNear (runModel (model.text(), { x })[0], expected, std::max (tightTolerance, 1e-6f * peak), c.name);
    }
}

