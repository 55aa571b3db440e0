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

std::unique_ptr<nn::Model> loadWith (const std::string& text, const nn::KernelSet& kernels)
{
    return std::make_unique<nn::Model> (nn::Model::parse (text, [] (const std::string&) {}, &kernels));
}

// Runs `frames` predictions, feeding each output that has an input of the
// same name-free shape position back as that state input.
std::vector<std::vector<float>> runCarried (nn::Model& model, const std::vector<std::pair<int, int>>& stateOutputToInput,
                                            int frames)
{
    std::vector<std::vector<float>> inputs, allOutputs;
    for (size_t i = 0; i < model.inputShapes().size(); ++i)
        inputs.push_back (reference::randomValues (size_t (model.inputShapes()[i].size()), 90 + std::uint32_t (i)));

    for (int frame = 0; frame < frames; ++frame)
    {
        // Features that change, and some exact zeros (as ReLU produces) to exercise skipped rows.
        auto& features = inputs[0];
        const auto fresh = reference::randomValues (features.size(), 200 + std::uint32_t (frame), 6.0f);
        for (size_t k = 0; k < features.size(); ++k)
            features[k] = fresh[k] > 3.0f ? 0.0f : fresh[k] - 6.0f;

        const auto outputs = predictOnce (model, inputs);
        for (const auto& [output, input] : stateOutputToInput)
            inputs[size_t (input)] = outputs[size_t (output)];
        for (const auto& output : outputs)
            allOutputs.push_back (output);
    }
    return allOutputs;
}

struct FullSizeNetwork
{
    std::string name, text;
    std::vector<std::pair<int, int>> stateOutputToInput;
};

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
    constexpr float tolerance = 1e-5f;
    const auto& portable = *nn::portableKernels();

    for (const auto& network : fullSizeNetworks())
    {
        const auto expected = runCarried (*loadWith (network.text, portable), network.stateOutputToInput, 12);
        for (const auto* kernels : nn::supportedKernelSets())
        {
            const auto actual = runCarried (*loadWith (network.text, *kernels), network.stateOutputToInput, 12);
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

    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            auto x = reference::randomValues (size_t (c.inputs), 31);
            for (size_t i = 0; i < x.size(); i += 2)
                x[i] = 0.0f;
            const auto w = reference::randomValues (size_t (c.inputs * c.units), 32);
            const auto b = reference::randomValues (size_t (c.units), 33);

            ModelJson model;
            model.input ("in", { c.inputs })
                 .layer ("Dense", "dense", { { "units", c.units }, { "use_bias", true }, { "activation", "linear" } }, { { "in", 0 } })
                 .weights ("dense", "weights", w).weights ("dense", "bias", b).output ("dense");

            std::vector<float> expected;
            for (int j = 0; j < c.units; ++j)
            {
                double sum = b[size_t (j)];
                for (int i = 0; i < c.inputs; ++i)
                    sum += double (x[size_t (i)]) * w[size_t (i * c.units + j)];
                expected.push_back (float (sum));
            }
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
    const int length = 9, channels = 3;

    for (const auto* kernels : nn::supportedKernelSets())
        for (const auto& c : cases)
        {
            const auto x = reference::randomValues (size_t (length * channels), 41);
            const auto kernel = reference::randomValues (size_t (c.filters * c.kernel * channels), 42);
            const auto bias = reference::randomValues (size_t (c.filters), 43);

            ModelJson model;
            model.input ("in", { length, channels })
                 .layer ("UpSampling1D", "up", { { "size", c.factor } }, { { "in", 0 } })
                 .layer ("Conv1D", "conv", { { "filters", c.filters }, { "kernel_size", { c.kernel } }, { "strides", { 1 } },
                                             { "padding", c.same ? "same" : "valid" }, { "dilation_rate", { 1 } },
                                             { "use_bias", true }, { "activation", "linear" } }, { { "up", 0 } })
                 .weights ("conv", "weights", kernel).weights ("conv", "bias", bias).output ("conv");

            std::vector<float> repeated;
            for (int t = 0; t < length * c.factor; ++t)
                for (int ch = 0; ch < channels; ++ch)
                    repeated.push_back (x[size_t ((t / c.factor) * channels + ch)]);
            int outH = 0, outW = 0;
            const auto expected = reference::conv2d (repeated, 1, length * c.factor, channels, kernel, bias, c.filters,
                                                     1, c.kernel, c.same, outH, outW);

            const std::string what = std::string (kernels->name) + " factor " + std::to_string (c.factor) + " kernel "
                                   + std::to_string (c.kernel) + (c.same ? " same" : " valid") + " filters " + std::to_string (c.filters);
            const auto loaded = loadWith (model.text(), *kernels);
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

    const auto outputs = runModel (model.text(), { { 1.0f, 3.0f } });
    expectNear (outputs[0], { 2, 2, 6, 6 }, 0.0f);
    expectNear (outputs[1], { 1, 1, 3, 3 }, 0.0f);
}
