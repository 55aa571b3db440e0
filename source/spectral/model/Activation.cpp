#include "spectral/model/Activation.h"

namespace nn
{

std::optional<Activation> activationFromName (std::string_view name) noexcept
{
    if (name == "linear")       return Activation::linear;
    if (name == "relu")         return Activation::relu;
    if (name == "sigmoid")      return Activation::sigmoid;
    if (name == "hard_sigmoid") return Activation::hardSigmoid;
    if (name == "tanh")         return Activation::tanh;
    return std::nullopt;
}

} // namespace nn
