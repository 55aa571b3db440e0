/*
 * Test helpers that load a model while discarding its log messages, run one prediction over one
 * float vector per input, and compare outputs element by element within a tolerance.
 */
#pragma once

#include "spectral/model/Model.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline std::unique_ptr<nn::Model> loadQuietly (const std::string& text)
{
    // The message callback ignores everything the loader reports.
    return nn::Model::load (text, [] (const std::string&) {});
}

// Runs one prediction and returns the outputs in output order.
inline std::vector<std::vector<float>> predictOnce (nn::Model& model, const std::vector<std::vector<float>>& inputs)
{
    EXPECT_EQ (model.inputShapes().size(), inputs.size());

    std::vector<const float*> inputPointers;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ (static_cast<size_t> (model.inputShapes()[i].size()), inputs[i].size()) << "input " << i;
        inputPointers.push_back (inputs[i].data());
    }

    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    for (const auto& shape : model.outputShapes())
        outputs.emplace_back (static_cast<size_t> (shape.size()), std::nanf (""));
    for (auto& output : outputs)
        outputPointers.push_back (output.data());

    model.predict (inputPointers.data(), outputPointers.data());
    return outputs;
}

inline std::vector<std::vector<float>> runModel (const std::string& text, const std::vector<std::vector<float>>& inputs)
{
    // Each call loads a fresh model, so no state from earlier predictions carries over.
    return predictOnce (*loadQuietly (text), inputs);
}

inline void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                        const std::string& what = {})
{
    // ASSERT returns on a size mismatch, before the element loop could read past the end of the
    // shorter vector.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << what << " at " << i;
}
