#include "spectral/model/GruLayer.h"

#include <algorithm>

namespace nn
{

GruLayer::GruLayer (const GruSettings& gruSettings, std::vector<float> kernelValues,
                    std::vector<float> recurrentKernelValues, std::vector<float> biasValues,
                    const float* inputData, const float* initialStateData, float* sequenceOutputData,
                    float* stateData)
    : settings (gruSettings), kernel (std::move (kernelValues)), recurrentKernel (std::move (recurrentKernelValues)),
      bias (std::move (biasValues)), input (inputData), initialState (initialStateData),
      sequenceOutput (sequenceOutputData), state (stateData),
      inputGates (static_cast<size_t> (3 * settings.units)),
      recurrentGates (static_cast<size_t> (3 * settings.units)),
      resetState (static_cast<size_t> (settings.units))
{
}

void GruLayer::run() noexcept
{
    const int units = settings.units;

    if (initialState != nullptr)
        std::copy_n (initialState, units, state);
    else
        std::fill_n (state, units, 0.0f);

    for (int t = 0; t < settings.steps; ++t)
    {
        step (input + t * settings.inputSize);

        if (settings.returnSequences)
            std::copy_n (state, units, sequenceOutput + t * units);
    }
}

void GruLayer::step (const float* x) noexcept
{
    using Array = Eigen::Map<Eigen::ArrayXf>;
    const int u = settings.units;
    const ConstMatrixMap weights (kernel.data(), settings.inputSize, 3 * u);
    const ConstMatrixMap recurrentWeights (recurrentKernel.data(), u, 3 * u);
    const ConstRowVectorMap h (state, u);
    RowVectorMap xGates (inputGates.data(), 3 * u);
    RowVectorMap hGates (recurrentGates.data(), 3 * u);

    xGates.noalias() = ConstRowVectorMap (x, settings.inputSize) * weights;
    if (! bias.empty())
        xGates += ConstRowVectorMap (bias.data(), 3 * u);

    if (settings.resetAfter)
    {
        hGates.noalias() = h * recurrentWeights;
        if (! bias.empty())
            hGates += ConstRowVectorMap (bias.data() + 3 * u, 3 * u);

        // z and r side by side, then the candidate with r applied to (h U_h + b_h).
        xGates.head (2 * u) += hGates.head (2 * u);
        applyActivation (settings.recurrentActivation, inputGates.data(), 2 * u);
        Array (inputGates.data() + 2 * u, u) += Array (inputGates.data() + u, u) * Array (recurrentGates.data() + 2 * u, u);
    }
    else
    {
        hGates.head (2 * u).noalias() = h * recurrentWeights.leftCols (2 * u);
        xGates.head (2 * u) += hGates.head (2 * u);
        applyActivation (settings.recurrentActivation, inputGates.data(), 2 * u);

        // The reset gate scales the state before its product with U_h.
        Array (resetState.data(), u) = Array (inputGates.data() + u, u) * Array (state, u);
        xGates.tail (u).noalias() += ConstRowVectorMap (resetState.data(), u) * recurrentWeights.rightCols (u);
    }

    applyActivation (settings.activation, inputGates.data() + 2 * u, u);

    // h' = (1 - z) m + z h
    const Array z (inputGates.data(), u), candidate (inputGates.data() + 2 * u, u);
    Array newState (state, u);
    newState = (1.0f - z) * candidate + z * newState;
}

} // namespace nn
