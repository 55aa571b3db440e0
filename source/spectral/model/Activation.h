#pragma once

#include <optional>
#include <string_view>

namespace nn
{

// The element-wise activations the shipped networks use.
enum class Activation
{
    linear,
    relu,
    sigmoid,
    hardSigmoid, // Keras 2 form: clip (0.2 x + 0.5, 0, 1)
    tanh
};

// Keras name ("relu", "hard_sigmoid", ...) to activation; nullopt if unknown.
std::optional<Activation> activationFromName (std::string_view name) noexcept;

// Applies the activation in place to count floats.
void applyActivation (Activation activation, float* data, int count) noexcept;

} // namespace nn
