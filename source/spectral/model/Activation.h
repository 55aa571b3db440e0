#pragma once

#include "spectral/model/ActivationKind.h"
#include <optional>
#include <string_view>

namespace nn
{

// Keras name ("relu", "hard_sigmoid", ...) to activation; nullopt if unknown.
std::optional<Activation> activationFromName (std::string_view name) noexcept;

} // namespace nn
