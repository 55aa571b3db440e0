// Both GRU forms (reset after / before the recurrent product) against a plain
// loop reference and against one step worked out by hand.
#include "model/ModelJson.h"
#include "model/ReferenceMath.h"
#include "model/RunModel.h"

using json = nlohmann::json;

namespace
{

// return_state is always true, so output 1 is always the final state. The caller chooses the bias
// length to match reset_after.
json gruConfig (int units, bool resetAfter, const char* recurrentActivation, bool returnSequences)
{
    return { { "units", units }, { "activation", "tanh" }, { "recurrent_activation", recurrentActivation },
             { "use_bias", true }, { "return_sequences", returnSequences }, { "return_state", true },
             { "go_backwards", false }, { "stateful", false }, { "unroll", false }, { "reset_after", resetAfter } };
}

} // namespace

TEST (GruArithmetic, MatchesReferenceWithInitialState)
{
    struct Case
    {
        bool resetAfter;
        const char* recurrentActivation;
        bool returnSequences;
    };
    // Each reset_after form is paired with the recurrent activation that reference::gru is given
    // for it below, and is tried both with and without sequence output.
    const Case cases[] = {
        { true, "sigmoid", true },
        { true, "sigmoid", false },
        { false, "hard_sigmoid", true },
        { false, "hard_sigmoid", false },
    };

    const int steps = 3, inputSize = 5, units = 4;
    for (const auto& c : cases)
    {
        const std::string name = std::string ("reset_after ") + (c.resetAfter ? "true" : "false")
                               + (c.returnSequences ? ", sequences" : ", last output");
        // The fixed seeds give every case the same x, h0, W and U. Only the bias length changes
        // between cases.
        const auto x = reference::randomValues (steps * inputSize, 20);
        const auto h0 = reference::randomValues (units, 21);
        const auto W = reference::randomValues (inputSize * 3 * units, 22);
        const auto U = reference::randomValues (units * 3 * units, 23);
        // With reset_after the bias holds input and recurrent halves, 6 * 4 = 24 values; without
        // it, 12.
        const auto b = reference::randomValues ((c.resetAfter ? 6 : 3) * units, 24);

        ModelJson model;
        model.input ("sequence", { steps, inputSize }).input ("state", { units })
             .layer ("GRU", "gru", gruConfig (units, c.resetAfter, c.recurrentActivation, c.returnSequences),
                     { { "sequence", 0 }, { "state", 0 } })
             .weights ("gru", "weights", W).weights ("gru", "recurrent_weights", U).weights ("gru", "bias", b)
             .output ("gru", 0).output ("gru", 1);

        // The reference must use the same recurrent activation as the config: sigmoid for the
        // reset_after cases, and the Keras 2 hard sigmoid otherwise.
        const auto recurrent = c.resetAfter ? std::function<float (float)> (reference::sigmoid)
                                            : std::function<float (float)> (reference::hardSigmoidKeras2);
        const auto expected = reference::gru (x, steps, inputSize, units, W, U, b, c.resetAfter, h0,
                                              [] (float v) { return std::tanh (v); }, recurrent);
        // The reference returns all steps * units = 12 values, and the final state is the last 4
        // of them.
        const std::vector<float> finalState (expected.end() - units, expected.end());

        const auto outputs = runModel (model.text(), { x, h0 });
        // Output 0 is the whole sequence or just the last step, depending on return_sequences.
        // Output 1 is always the final state.
        expectNear (outputs[0], c.returnSequences ? expected : finalState, 1e-5f, name + ", output");
        expectNear (outputs[1], finalState, 1e-5f, name + ", state");
    }
}

TEST (GruArithmetic, OneUnitOneStepByHand)
{
    // x = 1, h = 0.5, W = [wz, wr, wh] = [0.5, -1, 2], U = [1, 2, -1].
    // reset_after false, hard_sigmoid, bias [0, 0.5, 0]:
    //   z = hs(0.5 + 0.5) = 0.7, r = hs(-1 + 0.5 + 1) = 0.6,
    //   m = tanh(2 + (0.6 * 0.5) * -1) = tanh(1.7), h' = 0.3 m + 0.7 * 0.5.
    // reset_after true, sigmoid, input bias [0, 0.5, 0], recurrent bias [0, 0, 1]:
    //   z = s(1), r = s(0.5), m = tanh(2 + r (-0.5 + 1)), h' = (1 - z) m + z * 0.5.
    struct Case
    {
        bool resetAfter;
        std::vector<float> bias;
        float expected;
    };
    // Computed ahead of time so the case table can write the reset_after expectation in terms of
    // them.
    const float zAfter = reference::sigmoid (1.0f), rAfter = reference::sigmoid (0.5f);
    const Case cases[] = {
        { false, { 0, 0.5f, 0 }, 0.3f * std::tanh (1.7f) + 0.35f },
        { true, { 0, 0.5f, 0, 0, 0, 1 }, (1 - zAfter) * std::tanh (2 + rAfter * 0.5f) + zAfter * 0.5f },
    };

    for (const auto& c : cases)
    {
        ModelJson model;
        model.input ("x", { 1, 1 }).input ("h", { 1 })
             .layer ("GRU", "gru", gruConfig (1, c.resetAfter, c.resetAfter ? "sigmoid" : "hard_sigmoid", false),
                     { { "x", 0 }, { "h", 0 } })
             .weights ("gru", "weights", { 0.5f, -1, 2 }).weights ("gru", "recurrent_weights", { 1, 2, -1 })
             .weights ("gru", "bias", c.bias)
             .output ("gru", 1);
        // A single step with one unit leaves little rounding to accumulate, so the tolerance is
        // tighter here than in the random-weights test.
        expectNear (runModel (model.text(), { { 1 }, { 0.5f } })[0], { c.expected }, 1e-6f,
                    c.resetAfter ? "reset_after true" : "reset_after false");
    }
}

TEST (GruArithmetic, StartsFromZerosWithoutInitialStateAndKeepsNothingBetweenCalls)
{
    const int units = 3, inputSize = 2;
    const auto W = reference::randomValues (inputSize * 3 * units, 30);
    const auto U = reference::randomValues (units * 3 * units, 31);
    const auto b = reference::randomValues (6 * units, 32);
    const auto x = reference::randomValues (inputSize, 33);

    ModelJson json;
    // Only one inbound node is given, so the GRU has no state input and must start from zeros.
    json.input ("x", { 1, inputSize })
        .layer ("GRU", "gru", gruConfig (units, true, "sigmoid", false), { { "x", 0 } })
        .weights ("gru", "weights", W).weights ("gru", "recurrent_weights", U).weights ("gru", "bias", b)
        .output ("gru");

    // The reference is given an explicit zero state to match that start.
    const auto expected = reference::gru (x, 1, inputSize, units, W, U, b, true, std::vector<float> (units, 0.0f),
                                          [] (float v) { return std::tanh (v); }, reference::sigmoid);

    const auto model = loadQuietly (json.text());
    std::vector<float> output (units);
    // predict takes one pointer per input and per output, in declared order, and writes into the
    // caller's buffer.
    const float* inputs[] = { x.data() };
    float* outputs[] = { output.data() };
    // Both calls use the same input and must match the same zero-state result, which shows that
    // nothing from the first call carries over into the second.
    for (int call = 0; call < 2; ++call)
    {
        model->predict (inputs, outputs);
        expectNear (output, expected, 1e-5f, "call " + std::to_string (call));
    }
}
