// Every kernel set this processor can run (portable, AVX2/FMA, AVX-512) gives
// the portable set's results: layer by layer against plain loops, and over
// carried frames of the full-size networks.
#include "model/ArchitectureReplicas.h"
#include "model/ModelFiles.h"
#include "model/ModelJson.h"
#include "model/ReferenceMath.h"
#include "model/RunModel.h"
#include "spectral/model/kernels/KernelDispatch.h"

using json = nlohmann::json;

namespace
{

// Parses the model text with the given kernel set in place of the default one. The lambda drops
// every message the parser passes to it.
std::unique_ptr<nn::Model> loadWith (const std::string& text, const nn::KernelSet& kernels)
{
    return std::make_unique<nn::Model> (nn::Model::parse (text, [] (const std::string&) {}, &kernels));
}

// Runs `frames` predictions, feeding each output that has an input of the
// same name-free shape position back as that state input.
std::vector<std::vector<float>> runCarried (nn::Model& model, const std::vector<std::pair<int, int>>& stateOutputToInput,
                                            int frames)
{
    // Each model input gets a buffer seeded only by its position (90, 91, ...). Every call
    // therefore starts from the same values, whichever kernel set the model uses.
    std::vector<std::vector<float>> inputs, allOutputs;
    for (size_t i = 0; i < model.inputShapes().size(); ++i)
        inputs.push_back (reference::randomValues (size_t (model.inputShapes()[i].size()), 90 + std::uint32_t (i)));

    // Input 0 holds the features and is refilled every frame from a seed that depends only on the
    // frame number. The other inputs keep their values unless a state output overwrites them.
    for (int frame = 0; frame < frames; ++frame)
    {
        // Features that change, and some exact zeros (as ReLU produces) to exercise skipped rows.
        auto& features = inputs[0];
        const auto fresh = reference::randomValues (features.size(), 200 + std::uint32_t (frame), 6.0f);
        // Values above 3 become exact zeros and the rest are moved down by 6, so 1.5 becomes -4.5.
        for (size_t k = 0; k < features.size(); ++k)
            features[k] = fresh[k] > 3.0f ? 0.0f : fresh[k] - 6.0f;

        const auto outputs = predictOnce (model, inputs);
        // Each pair is (output index, input index). With { 1, 2 }, the model's second output
        // becomes its third input for the next frame.
        for (const auto& [output, input] : stateOutputToInput)
            inputs[size_t (input)] = outputs[size_t (output)];
        // Outputs are appended frame after frame, so 12 frames of a three-output model give 36
        // vectors. Index o then means output o % 3 of frame o / 3.
        for (const auto& output : outputs)
            allOutputs.push_back (output);
    }
    return allOutputs;
}

// One network to compare across kernel sets: a label for failure messages, its model text, and the
// output-to-input pairs that runCarried feeds back.
struct FullSizeNetwork
{
    std::string name, text;
    std::vector<std::pair<int, int>> stateOutputToInput;
};

// The two replicas are built in code and are always present. The two resource models are added
// only when readSourceFile finds them under the source tree, and each uses the same feedback pairs
// as its replica.
std::vector<FullSizeNetwork> fullSizeNetworks()
{
    std::vector<FullSizeNetwork> networks {
        { "noise-reduction replica", noiseReductionReplica (3).dump(), { { 1, 2 }, { 2, 3 } } },
        { "equalisation replica", equalisationReplica (4).dump(), { { 1, 1 }, { 2, 2 } } },
    };
    if (const auto text = readSourceFile ("resources/models/noise_reduction.json"))
        networks.push_back ({ "noise_reduction.json", *text, { { 1, 2 }, { 2, 3 } } });
    if (const auto text = readSourceFile ("resources/models/equalisation.json"))
        networks.push_back ({ "equalisation.json", *text, { { 1, 1 }, { 2, 2 } } });
    return networks;
}

} // namespace

// The portable set must come last in the list, and the first entry must be both defaultKernelSet
// and the set a model loaded without an explicit one ends up using. All three comparisons are by
// address.
TEST (KernelPaths, PortableSetIsAlwaysThereAndTheDefaultIsThePreferredOne)
{
    const auto& sets = nn::supportedKernelSets();
    ASSERT_FALSE (sets.empty());
    EXPECT_EQ (sets.back(), nn::portableKernels());
    EXPECT_EQ (&nn::defaultKernelSet(), sets.front());
    EXPECT_EQ (&loadQuietly (noiseReductionReplica (1).dump())->definition().kernels(), sets.front());
}

TEST (KernelPaths, EveryPathMatchesThePortableOneOverCarriedFrames)
{
    // Tolerance for every output value. Over 12 frames the state outputs feed back, so differences
    // between sets can build up from frame to frame.
    constexpr float tolerance = 1e-5f;
    const auto& portable = *nn::portableKernels();

    for (const auto& network : fullSizeNetworks())
    {
        // The portable run is the reference. It is computed once per network and reused for every
        // set.
        const auto expected = runCarried (*loadWith (network.text, portable), network.stateOutputToInput, 12);
        // The list includes the portable set itself, so that pass also checks that a second
        // portable run with the same feed repeats the first.
        for (const auto* kernels : nn::supportedKernelSets())
        {
            const auto actual = runCarried (*loadWith (network.text, *kernels), network.stateOutputToInput, 12);
            // ASSERT stops the test on a count mismatch before the loop below indexes actual and
            // expected together.
            ASSERT_EQ (actual.size(), expected.size());
            for (size_t o = 0; o < actual.size(); ++o)
                expectNear (actual[o], expected[o], tolerance, network.name + " on " + kernels->name + ", output " + std::to_string (o));
        }
    }
}

TEST (KernelPaths, DenseMatchesReferenceAcrossPanelWidthsAndZeroInputs)
{
    struct Case { int inputs, units; };
    // Unit counts below, at and above whole vectors and panels of every set.
    const Case cases[] = { { 3, 1 }, { 40, 7 }, { 17, 64 }, { 33, 129 }, { 50, 200 }, { 9, 300 } };

    // Every case runs on every supported set, the portable one included.
    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            // Zeroing the even-indexed inputs gives the kernels exact zeros to skip; with 3 inputs
            // only x[1] stays nonzero.
            auto x = reference::randomValues (size_t (c.inputs), 31);
            for (size_t i = 0; i < x.size(); i += 2)
                x[i] = 0.0f;
            // Weights are input-major: w[i * units + j] links input i to unit j, the same order
            // the model's 'weights' array receives them in.
            const auto w = reference::randomValues (size_t (c.inputs * c.units), 32);
            const auto b = reference::randomValues (size_t (c.units), 33);

            ModelJson model;
            model.input ("in", { c.inputs })
                 .layer ("Dense", "dense", { { "units", c.units }, { "use_bias", true }, { "activation", "linear" } }, { { "in", 0 } })
                 .weights ("dense", "weights", w).weights ("dense", "bias", b).output ("dense");

            std::vector<float> expected;
            for (int j = 0; j < c.units; ++j)
            {
                // The reference sums in double, starting from the bias, so the comparison measures
                // the kernels' float rounding rather than the reference's.
                double sum = b[size_t (j)];
                for (int i = 0; i < c.inputs; ++i)
                    sum += double (x[size_t (i)]) * w[size_t (i * c.units + j)];
                expected.push_back (float (sum));
            }
            // The label names the set and the case, such as the set name followed by 'dense 33 x
            // 129'.
            expectNear (predictOnce (*loadWith (model.text(), *kernels), { x })[0], expected, 1e-5f,
                        std::string (kernels->name) + " dense " + std::to_string (c.inputs) + " x " + std::to_string (c.units));
        }
}

TEST (KernelPaths, ConvolutionAfterUpSamplingMatchesReference)
{
    // The runtime folds an UpSampling1D into the Conv1D that reads it; the
    // reference convolves the explicitly repeated input.
    struct Case { int factor, kernel; bool same; int filters; };
    const Case cases[] = { { 2, 3, true, 16 }, { 2, 3, true, 33 }, { 2, 1, true, 5 }, { 2, 4, true, 24 },
                           { 3, 5, true, 7 }, { 3, 2, false, 20 }, { 2, 5, false, 64 } };
    // Nine steps of three channels; a factor of 3 hands the convolution 27 steps.
    const int length = 9, channels = 3;

    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            const auto x = reference::randomValues (size_t (length * channels), 41);
            // The kernel holds filters x taps x channels values, passed to reference::conv2d in
            // the same order as the model's 'weights' array.
            const auto kernel = reference::randomValues (size_t (c.filters * c.kernel * channels), 42);
            const auto bias = reference::randomValues (size_t (c.filters), 43);

            ModelJson model;
            model.input ("in", { length, channels })
                 .layer ("UpSampling1D", "up", { { "size", c.factor } }, { { "in", 0 } })
                 .layer ("Conv1D", "conv", { { "filters", c.filters }, { "kernel_size", { c.kernel } }, { "strides", { 1 } },
                                             { "padding", c.same ? "same" : "valid" }, { "dilation_rate", { 1 } },
                                             { "use_bias", true }, { "activation", "linear" } }, { { "up", 0 } })
                 .weights ("conv", "weights", kernel).weights ("conv", "bias", bias).output ("conv");

            // Builds the up-sampled input by hand: step t copies step t / factor, so with factor
            // 2, steps 0 and 1 both hold x's step 0.
            std::vector<float> repeated;
            for (int t = 0; t < length * c.factor; ++t)
                for (int ch = 0; ch < channels; ++ch)
                    repeated.push_back (x[size_t ((t / c.factor) * channels + ch)]);
            int outH = 0, outW = 0;
            // A one-row 2D convolution with a 1 x kernel window is the 1D case. outW returns the
            // output length, e.g. 27 - 2 + 1 = 26 for factor 3, kernel 2, 'valid'.
            const auto expected = reference::conv2d (repeated, 1, length * c.factor, channels, kernel, bias, c.filters,
                                                     1, c.kernel, c.same, outH, outW);

            const std::string what = std::string (kernels->name) + " factor " + std::to_string (c.factor) + " kernel "
                                   + std::to_string (c.kernel) + (c.same ? " same" : " valid") + " filters " + std::to_string (c.filters);
            const auto loaded = loadWith (model.text(), *kernels);
            // The shape must be the up-sampled length by filters, not one based on the nine input
            // steps.
            EXPECT_EQ (loaded->outputShapes()[0].dims, (std::vector<int> { outW, c.filters })) << what;
            expectNear (predictOnce (*loaded, { x })[0], expected, 1e-5f, what);
        }
}

TEST (KernelPaths, UpSamplingReadElsewhereStaysVisible)
{
    // The up-sampled tensor is also a model output, so it must still be produced.
    ModelJson model;
    model.input ("in", { 2, 1 })
         .layer ("UpSampling1D", "up", { { "size", 2 } }, { { "in", 0 } })
         .layer ("Conv1D", "conv", { { "filters", 1 }, { "kernel_size", { 1 } }, { "strides", { 1 } }, { "padding", "same" },
                                     { "dilation_rate", { 1 } }, { "use_bias", false }, { "activation", "linear" } }, { { "up", 0 } })
         .weights ("conv", "weights", { 2.0f }).output ("conv").output ("up");

    // runModel uses the default set. Input [1, 3] up-samples to [1, 1, 3, 3], and the single
    // weight 2 doubles each step.
    const auto outputs = runModel (model.text(), { { 1.0f, 3.0f } });
    // Tolerance 0, because a one-tap kernel with weight 2 gives exact float results.
    expectNear (outputs[0], { 2, 2, 6, 6 }, 0.0f);
    // The second output is the up-sampled tensor itself, in the order the outputs were declared.
    expectNear (outputs[1], { 1, 1, 3, 3 }, 0.0f);
}

TEST (KernelPaths, ActivationsMatchReferenceOnEverySet)
{
    // Values past both ends of the rational approximations (sigmoid below -9
    // switches to exp), inside tanh's tiny range, and a count that leaves a
    // partial vector on every set.
    const std::vector<float> x = { -30, -12, -9.5f, -9, -8, -3, -1, -0.25f, -3e-4f, 0, 2e-4f, 0.5f, 1, 2.4f, 3, 7.95f, 8, 15.7f, 16, 40, -0.75f };
    // The reference activation is a plain function pointer; the captureless lambdas below convert
    // to it.
    struct Case
    {
        const char* name;
        float (*f) (float);
    };
    const Case cases[] = {
        { "relu", [] (float v) { return std::max (v, 0.0f); } },
        { "sigmoid", reference::sigmoid },
        { "tanh", [] (float v) { return std::tanh (v); } },
        { "hard_sigmoid", reference::hardSigmoidKeras2 },
    };

    const int n = int (x.size());
    // An n x n identity matrix with no bias makes each Dense unit's sum exactly its input, so the
    // output is the activation of x alone (n is 21 here).
    std::vector<float> identity (size_t (n * n), 0.0f);
    for (int i = 0; i < n; ++i)
        identity[size_t (i * n + i)] = 1.0f;

    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            // A Dense layer applies it as it stores its sums, a 1x1 convolution likewise.
            ModelJson dense;
            dense.input ("in", { n })
                 .layer ("Dense", "dense", { { "units", n }, { "use_bias", false }, { "activation", c.name } }, { { "in", 0 } })
                 .weights ("dense", "weights", identity).output ("dense");
            ModelJson convolution;
            // The same values as 21 steps of one channel with weight 1 and 'valid' padding, so the
            // convolution also passes each value straight to its activation.
            convolution.input ("in", { n, 1 })
                       .layer ("Conv1D", "conv", { { "filters", 1 }, { "kernel_size", { 1 } }, { "strides", { 1 } }, { "padding", "valid" },
                                                   { "dilation_rate", { 1 } }, { "use_bias", false }, { "activation", c.name } }, { { "in", 0 } })
                       .weights ("conv", "weights", { 1.0f }).output ("conv");

            std::vector<float> expected;
            // Expected values come from the scalar reference in float. The kernels' approximations
            // may differ from them by up to 2e-6.
            for (float v : x)
                expected.push_back (c.f (v));
            const std::string what = std::string (kernels->name) + " " + c.name;
            expectNear (predictOnce (*loadWith (dense.text(), *kernels), { x })[0], expected, 2e-6f, what + " dense");
            expectNear (predictOnce (*loadWith (convolution.text(), *kernels), { x })[0], expected, 2e-6f, what + " convolution");
        }
}

TEST (KernelPaths, ConvolutionOverMostlyZeroInputsMatchesReference)
{
    // Inputs two-thirds zeros, as after a ReLU, so the kernels visit only the
    // nonzero ones: channel counts within one mask word, across two and with a
    // partial group of eight (and too few to skip); kernels of 2, 3 and 5 taps
    // (skipped) and 4 (not); filters below, at and above whole vectors and
    // panels; two input rows.
    struct Case { int height, length, channels, kernel; bool same; int filters, upSampling; };
    // For example, { 1, 13, 64, 3, true, 32, 2 } is 13 steps of 64 channels, up-sampled to 26
    // before a 3-tap 'same' convolution with 32 filters. The only case with two rows goes through
    // Conv2D.
    const Case cases[] = { { 1, 20, 32, 3, true, 24, 1 }, { 1, 17, 24, 3, true, 24, 1 }, { 1, 13, 64, 3, true, 32, 2 },
                           { 1, 15, 40, 2, false, 33, 1 }, { 1, 9, 5, 3, true, 64, 1 },   { 1, 11, 32, 3, true, 16, 2 },
                           { 1, 12, 16, 5, false, 7, 1 },  { 2, 14, 24, 3, true, 24, 1 }, { 1, 10, 8, 2, true, 1, 1 },
                           { 1, 16, 24, 5, false, 32, 1 }, { 1, 12, 20, 4, true, 9, 1 } };

    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            auto x = reference::randomValues (size_t (c.height * c.length * c.channels), 51);
            // Only indices 0, 3, 6, ... keep their random values. Channels vary fastest, so with
            // 24 channels the nonzero ones are channels 0, 3, ..., 21 at every step, while with 32
            // they shift from step to step.
            for (size_t i = 0; i < x.size(); ++i)
                if (i % 3 != 0)
                    x[i] = 0.0f;
            const auto kernel = reference::randomValues (size_t (c.filters * c.kernel * c.channels), 52);
            const auto bias = reference::randomValues (size_t (c.filters), 53);

            // A height above 1 selects Conv2D. Its window stays one row tall, so each row is
            // convolved on its own.
            const bool twoD = c.height > 1;
            json config = { { "filters", c.filters }, { "padding", c.same ? "same" : "valid" }, { "use_bias", true },
                            { "activation", "relu" } };
            // Size, stride and dilation take one value per spatial axis: two for Conv2D, one for
            // Conv1D.
            config["kernel_size"] = twoD ? json { 1, c.kernel } : json { c.kernel };
            config["strides"] = twoD ? json { 1, 1 } : json { 1 };
            config["dilation_rate"] = twoD ? json { 1, 1 } : json { 1 };

            ModelJson model;
            std::string convolutionInput = "in";
            model.input ("in", twoD ? std::vector<int> { c.height, c.length, c.channels } : std::vector<int> { c.length, c.channels });
            // A factor above 1 inserts an UpSampling1D between the input and the convolution; no
            // case combines it with two rows.
            if (c.upSampling > 1)
            {
                model.layer ("UpSampling1D", "up", { { "size", c.upSampling } }, { { "in", 0 } });
                convolutionInput = "up";
            }
            model.layer (twoD ? "Conv2D" : "Conv1D", "conv", config, { { convolutionInput, 0 } })
                 .weights ("conv", "weights", kernel).weights ("conv", "bias", bias).output ("conv");

            // With a factor of 1 this copies x unchanged, which is how the two-row case reaches
            // the reference. Otherwise step t repeats step t / factor, as in the earlier test.
            std::vector<float> repeated;
            for (int t = 0; t < c.height * c.length * c.upSampling; ++t)
                for (int ch = 0; ch < c.channels; ++ch)
                    repeated.push_back (x[size_t ((t / c.upSampling) * c.channels + ch)]);
            int outH = 0, outW = 0;
            // The reference gets a 1 x kernel window and the row count as its height.
            auto expected = reference::conv2d (repeated, c.height, c.length * c.upSampling, c.channels, kernel, bias, c.filters,
                                               1, c.kernel, c.same, outH, outW);
            // The model's convolution uses 'relu', so the reference clamps its negatives to match.
            for (auto& v : expected)
                v = std::max (v, 0.0f);

            const std::string what = std::string (kernels->name) + " rows " + std::to_string (c.height) + " length "
                                   + std::to_string (c.length) + " channels " + std::to_string (c.channels) + " kernel "
                                   + std::to_string (c.kernel) + " filters " + std::to_string (c.filters) + " up "
                                   + std::to_string (c.upSampling);
            expectNear (predictOnce (*loadWith (model.text(), *kernels), { x })[0], expected, 1e-5f, what);
        }
}
