// The two shipped networks: interface (shapes, order, float count) and parity
// with the training framework's outputs over several frames with the recurrent
// states carried. Both the shipped files and the fixtures come from the
// exporter in training/; the interface is also checked on full-size replicas.
#include "model/ArchitectureReplicas.h"
#include "model/ModelFiles.h"
#include "model/RunModel.h"

using json = nlohmann::json;

namespace
{

// The expected interface of one shipped network, checked against both its file and a replica built
// in code; floats is the expected parameterCount().
struct NetworkInterface
{
    const char* file;
    std::function<json()> replica;
    std::vector<std::string> inputNames;
    std::vector<std::vector<int>> inputShapes;
    std::vector<std::string> outputNames;
    std::vector<std::vector<int>> outputShapes;
    size_t floats;
    // Pairs of (output index, input index): e.g. noise reduction's {1, 2} feeds output "GRU1:1"
    // (128 values) into "input_3" (128 values) on the next frame.
    std::vector<std::pair<int, int>> stateOutputToInput; // recurrent states carried between frames
    const char* parityFixture;
};

// In every state pair the sizes agree: noise reduction 128 -> 128 and 256 -> 256, equalisation 128
// -> 128 and 192 -> 192.
const NetworkInterface networks[] = {
    { "noise_reduction.json", [] { return noiseReductionReplica (1); },
      { "input_1", "input_2", "input_3", "input_4" }, { { 3, 128 }, { 1, 1 }, { 128 }, { 256 } },
      { "birds", "GRU1:1", "GRU2s:1", "speech_presence_out" }, { { 128 }, { 128 }, { 256 }, { 128 } },
      942439, { { 1, 2 }, { 2, 3 } }, "model_parity_noise.json" },
    { "equalisation.json", [] { return equalisationReplica (2); },
      { "input_2", "input_5", "input_6" }, { { 1, 128 }, { 128 }, { 192 } },
      { "birds", "GRU1:1", "GRU2s:1" }, { { 128 }, { 128 }, { 192 } },
      832389, { { 1, 1 }, { 2, 2 } }, "model_parity_eq.json" },
};

// Shapes are compared through their dims so the expected shapes can be written as plain integer
// lists.
std::vector<std::vector<int>> dimsOf (const std::vector<nn::TensorShape>& shapes)
{
    std::vector<std::vector<int>> dims;
    for (const auto& s : shapes)
        dims.push_back (s.dims);
    return dims;
}

void expectInterface (const nn::Model& model, const NetworkInterface& expected, const std::string& what)
{
    EXPECT_EQ (model.inputNames(), expected.inputNames) << what;
    EXPECT_EQ (dimsOf (model.inputShapes()), expected.inputShapes) << what;
    EXPECT_EQ (model.outputNames(), expected.outputNames) << what;
    EXPECT_EQ (dimsOf (model.outputShapes()), expected.outputShapes) << what;
    EXPECT_EQ (model.parameterCount(), expected.floats) << what;
}

// nlohmann's get throws if the value is not a list of number lists.
std::vector<std::vector<float>> floatLists (const json& lists)
{
    return lists.get<std::vector<std::vector<float>>>();
}

} // namespace

TEST (ShippedModels, ReplicasHaveTheShippedInterface)
{
    for (const auto& network : networks)
        expectInterface (*loadQuietly (network.replica().dump()), network, std::string ("replica of ") + network.file);
}

TEST (ShippedModels, FilesHaveTheExpectedInterface)
{
    for (const auto& network : networks)
    {
        const auto text = readSourceFile (std::string ("resources/models/") + network.file);
        if (! text)
            GTEST_SKIP() << "resources/models/" << network.file << " is not there yet (written by the exporter in training/)";

        const auto document = json::parse (*text);
        // A shipped file must not carry a "tests" section.
        EXPECT_FALSE (document.contains ("tests")) << network.file;
        expectInterface (*loadQuietly (*text), network, network.file);
    }
}

TEST (ShippedModels, MatchTrainingFrameworkOverCarriedFrames)
{
    // Each output element must match the training framework's value to within 1e-4.
    constexpr float tolerance = 1e-4f;

    for (const auto& network : networks)
    {
        const auto fixtureText = readSourceFile (std::string ("tests/fixtures/") + network.parityFixture);
        if (! fixtureText)
            GTEST_SKIP() << "tests/fixtures/" << network.parityFixture << " is not there yet (written by the exporter in training/)";

        const auto fixture = json::parse (*fixtureText);
        const auto modelFile = fixture.at ("model").get<std::string>();
        const auto modelText = readSourceFile ("resources/models/" + modelFile);
        // A missing model file named by the fixture ends this test with a failure, whereas a
        // missing fixture only skips it.
        ASSERT_TRUE (modelText) << "the fixture names resources/models/" << modelFile << ", which is missing";
        const auto model = loadQuietly (*modelText);

        const auto& frames = fixture.at ("frames");
        // With a single frame no state would ever be carried, so at least two frames are required.
        ASSERT_GE (frames.size(), 2u) << network.parityFixture << " needs several frames to show the carried states";

        std::vector<std::vector<float>> carriedStates;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const auto inputs = floatLists (frames[f].at ("inputs"));
            const auto expected = floatLists (frames[f].at ("outputs"));
            // The fixture's lists must match the model's input and output counts before they are
            // used by position.
            ASSERT_EQ (inputs.size(), model->inputShapes().size());
            ASSERT_EQ (expected.size(), model->outputShapes().size());

            // The fixture's own inputs, frame by frame.
            const auto outputs = predictOnce (*model, inputs);
            for (size_t o = 0; o < outputs.size(); ++o)
                expectNear (outputs[o], expected[o], tolerance,
                            std::string (network.parityFixture) + " frame " + std::to_string (f) + " output " + model->outputNames()[o]);

            // The fixture carries the states as documented...
            if (f > 0)
                for (const auto& [output, input] : network.stateOutputToInput)
                    expectNear (inputs[size_t (input)], floatLists (frames[f - 1].at ("outputs"))[size_t (output)], 0.0f,
                                std::string (network.parityFixture) + " frame " + std::to_string (f) + " state input " + std::to_string (input));

            // ...and carrying our own states instead gives the same outputs.
            auto carriedInputs = inputs;
            // carriedStates is empty on the first frame, so that frame runs on the fixture's
            // inputs alone. Later frames overwrite each state input with this model's own previous
            // output, in stateOutputToInput order.
            for (size_t s = 0; s < carriedStates.size(); ++s)
                carriedInputs[size_t (network.stateOutputToInput[s].second)] = carriedStates[s];
            const auto carriedOutputs = predictOnce (*model, carriedInputs);
            for (size_t o = 0; o < carriedOutputs.size(); ++o)
                expectNear (carriedOutputs[o], expected[o], tolerance,
                            std::string (network.parityFixture) + " carried, frame " + std::to_string (f) + " output " + model->outputNames()[o]);

            // The next frame's states come from the carried run, so any drift would build up
            // across frames and show.
            carriedStates.clear();
            for (const auto& [output, input] : network.stateOutputToInput)
                carriedStates.push_back (carriedOutputs[size_t (output)]);
        }
    }
}

// Recurrent products computed ahead of predict() change no output by a bit,
// whether the state is the one they were computed from or another. (Before
// any were computed, a fresh instance's zero workspace must not pass for
// them: the parity test above starts from zero states.)
TEST (ShippedModels, PrecomputedRecurrentProductsChangeNothing)
{
    // Two instances of the same file: one never computes ahead and sets the expected outputs, the
    // other does.
    for (const auto& network : networks)
    {
        const auto fixtureText = readSourceFile (std::string ("tests/fixtures/") + network.parityFixture);
        if (! fixtureText)
            GTEST_SKIP() << "tests/fixtures/" << network.parityFixture << " is not there yet";
        const auto fixture = json::parse (*fixtureText);
        const auto modelText = readSourceFile ("resources/models/" + fixture.at ("model").get<std::string>());
        ASSERT_TRUE (modelText);
        const auto plain = loadQuietly (*modelText);
        const auto ahead = loadQuietly (*modelText);

        const auto& frames = fixture.at ("frames");
        auto pointers = [] (const std::vector<std::vector<float>>& lists)
        {
            std::vector<const float*> p;
            for (const auto& list : lists)
                p.push_back (list.data());
            return p;
        };
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const auto inputs = floatLists (frames[f].at ("inputs"));
            // The expected outputs come from the instance that never precomputes.
            const auto expected = predictOnce (*plain, inputs);
            const std::string what = std::string (network.parityFixture) + " frame " + std::to_string (f);

            if (f > 0) // the first frame runs on a fresh instance with nothing computed ahead
            {
                // From the next frame's states, which differ from these.
                const auto other = floatLists (frames[(f + 1) % frames.size()].at ("inputs"));
                // precompute takes the same input pointer layout as predict. Here it works from
                // another frame's states, and (f + 1) % size wraps the last frame back to frame 0.
                ahead->precompute (pointers (other).data());
                EXPECT_EQ (predictOnce (*ahead, inputs), expected) << what << ", computed ahead from other states";
                // Then it is computed ahead from the very inputs predict will get, which the next
                // two predictions use.
                ahead->precompute (pointers (inputs).data());
            }
            // EXPECT_EQ compares the vectors exactly, so the outputs must match bit for bit. The
            // repeat with the same inputs must give them again.
            EXPECT_EQ (predictOnce (*ahead, inputs), expected) << what;
            EXPECT_EQ (predictOnce (*ahead, inputs), expected) << what << ", reused";
        }
    }
}
