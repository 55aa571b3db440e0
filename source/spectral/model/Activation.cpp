#include "spectral/model/Activation.h"

#include <Eigen/Core>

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

void applyActivation (Activation activation, float* data, int count) noexcept
{
    Eigen::Map<Eigen::ArrayXf> values (data, count);

    switch (activation)
    {
        case Activation::linear:
            break;
        case Activation::relu:
            values = values.max (0.0f);
            break;
        case Activation::sigmoid:
            values = values.logistic();
            break;
        case Activation::hardSigmoid:
            values = (0.2f * values + 0.5f).max (0.0f).min (1.0f);
            break;
        case Activation::tanh:
            values = values.tanh();
            break;
    }
}

} // namespace nn
