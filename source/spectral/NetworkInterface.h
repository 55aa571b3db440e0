#pragma once

#include "spectral/model/Model.h"
#include <cmath>
#include <initializer_list>
#include <string>

// Refuses a model whose inputs or outputs are not the ones a network holder
// feeds and reads, so a wrong model file fails at load time, not in the audio.
inline void requireInterface (const nn::Model& model, const char* what,
                              std::initializer_list<std::vector<int>> inputs,
                              std::initializer_list<std::vector<int>> outputs)
{
    auto matches = [] (const std::vector<nn::TensorShape>& actual, std::initializer_list<std::vector<int>> expected)
    {
        if (actual.size() != expected.size())
            return false;
        size_t i = 0;
        for (const auto& dims : expected)
            if (actual[i++].dims != dims)
                return false;
        return true;
    };
    if (! matches (model.inputShapes(), inputs) || ! matches (model.outputShapes(), outputs))
        throw nn::ModelLoadError (std::string ("the ") + what + " model has inputs or outputs of unexpected shapes");
}

// Copies a slice of a recurrent state into a model input; values that are
// not finite enter as 0 so one bad value cannot poison the network for good.
inline void copyStateInput (const float* state, float* input, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        input[i] = std::isfinite (state[i]) ? state[i] : 0.0f;
}
