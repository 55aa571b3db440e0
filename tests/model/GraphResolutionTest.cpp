// The functional graph is evaluated from its outputs: the order of the layer
// list does not matter, inputs and outputs follow input_layers/output_layers.
#include "model/ModelJson.h"
#include "model/ReferenceMath.h"
#include "model/RunModel.h"

using json = nlohmann::json;

namespace
{

// Two inputs declared in the opposite order of their layers, a shared branch,
// and outputs asking for a GRU's state before other tensors.
json branchingModel()
{
    ModelJson model;
    model.input ("first", { 1, 2 }).input ("second", { 3 })
         .layer ("Dense", "widen", { { "units", 3 }, { "use_bias", false }, { "activation", "linear" } }, { { "first", 0 } })
         .layer ("GRU", "gru", { { "units", 3 }, { "activation", "tanh" }, { "recurrent_activation", "hard_sigmoid" },
                                 { "return_sequences", true }, { "return_state", true }, { "reset_after", false } },
                 { { "widen", 0 }, { "second", 0 } })
         .layer ("Concatenate", "join", { { "axis", -1 } }, { { "gru", 0 }, { "widen", 0 } })
         .weights ("widen", "weights", reference::randomValues (6, 40))
         .weights ("gru", "weights", reference::randomValues (27, 41))
         .weights ("gru", "recurrent_weights", reference::randomValues (27, 42))
         .weights ("gru", "bias", reference::randomValues (9, 43))
         .output ("gru", 1).output ("join").output ("widen");

    auto document = model.document();
    // Declare the inputs in the opposite order of the layer list.
    auto& inputs = document["architecture"]["config"]["input_layers"];
    std::swap (inputs[0], inputs[1]);
    std::swap (document["input_shapes"][0], document["input_shapes"][1]);
    return document;
}

} // namespace

TEST (GraphResolution, InputsAndOutputsFollowTheirDeclaredOrder)
{
    const auto model = loadQuietly (branchingModel().dump());

    EXPECT_EQ (model->inputNames(), (std::vector<std::string> { "second", "first" }));
    ASSERT_EQ (model->inputShapes().size(), 2u);
    EXPECT_EQ (model->inputShapes()[0].dims, std::vector<int> { 3 });
    EXPECT_EQ (model->inputShapes()[1].dims, (std::vector<int> { 1, 2 }));

    EXPECT_EQ (model->outputNames(), (std::vector<std::string> { "gru:1", "join", "widen" }));
    ASSERT_EQ (model->outputShapes().size(), 3u);
    EXPECT_EQ (model->outputShapes()[0].dims, std::vector<int> { 3 });
    EXPECT_EQ (model->outputShapes()[1].dims, (std::vector<int> { 1, 6 }));
    EXPECT_EQ (model->outputShapes()[2].dims, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (model->parameterCount(), 6u + 27u + 27u + 9u);
}

TEST (GraphResolution, LayerListOrderDoesNotMatter)
{
    const std::vector<std::vector<float>> inputs = { reference::randomValues (3, 50), reference::randomValues (2, 51) };
    const json document = branchingModel();
    const auto expected = runModel (document.dump(), inputs);

    json reversed = document;
    auto& layers = reversed["architecture"]["config"]["layers"];
    std::reverse (layers.begin(), layers.end());
    EXPECT_EQ (runModel (reversed.dump(), inputs), expected);

    // The state output equals the last step of the sequence, and the joined
    // tensor holds the GRU output, then the Dense output.
    ASSERT_EQ (expected[1].size(), 6u);
    EXPECT_EQ (std::vector<float> (expected[1].begin(), expected[1].begin() + 3), expected[0]);
    EXPECT_EQ (std::vector<float> (expected[1].begin() + 3, expected[1].end()), expected[2]);
}

TEST (GraphResolution, UnusedLayersAreSkippedButMustBeSupported)
{
    json document = branchingModel();
    document["architecture"]["config"]["layers"].push_back (
        { { "class_name", "Dense" }, { "name", "unused" }, { "config", { { "units", 1000 } } },
          { "inbound_nodes", json::parse (R"([[["first", 0, 0, {}]]])") } });
    EXPECT_NO_THROW (loadQuietly (document.dump())); // it has no weights, and is never built

    document["architecture"]["config"]["layers"].back()["class_name"] = "LSTM";
    EXPECT_THROW (loadQuietly (document.dump()), nn::ModelLoadError);
}

TEST (GraphResolution, LoggerReceivesProgressInsteadOfStandardOutput)
{
    std::vector<std::string> messages;
    testing::internal::CaptureStdout();
    nn::Model::load (branchingModel().dump(), [&] (const std::string& message) { messages.push_back (message); });
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE (messages.empty());
    EXPECT_NE (messages.back().find ("test_model"), std::string::npos);

    testing::internal::CaptureStdout();
    nn::Model::load (branchingModel().dump());
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("test_model"), std::string::npos);
}
