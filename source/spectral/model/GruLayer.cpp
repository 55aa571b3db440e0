#include "spectral/model/GruLayer.h"

#include <algorithm>

namespace nn
{
namespace
{

// Columns [first, first + count) of a row-major (rows x cols) matrix.
std::vector<float> columns (const std::vector<float>& matrix, int rows, int cols, int first, int count)
{
    std::vector<float> result (size_t (rows) * size_t (count));
    for (int row = 0; row < rows; ++row)
        std::copy_n (matrix.begin() + long (row) * cols + first, count, result.begin() + long (row) * count);
    return result;
}

} // namespace

GruLayer::GruLayer (const GruSettings& gruSettings, const std::vector<float>& kernel,
                    const std::vector<float>& recurrentKernel, const std::vector<float>& bias,
                    const KernelSet& kernelSet, const GruBuffers& gruBuffers)
    : settings (gruSettings), kernels (kernelSet), buffers (gruBuffers)
{
    const int u = settings.units;
    const int panel = kernels.matVecPanelVectors;
    inputWeights = PackedMatrix (kernel.data(), settings.inputSize, 3 * u, bias.empty() ? nullptr : bias.data(),
                                 kernels, panel);

    if (settings.resetAfter)
    {
        recurrentWeights = PackedMatrix (recurrentKernel.data(), u, 3 * u, bias.empty() ? nullptr : bias.data() + 3 * u,
                                         kernels, panel);
    }
    else
    {
        const auto zr = columns (recurrentKernel, u, 3 * u, 0, 2 * u);
        const auto candidate = columns (recurrentKernel, u, 3 * u, 2 * u, u);
        recurrentWeights = PackedMatrix (zr.data(), u, 2 * u, nullptr, kernels, panel);
        recurrentCandidate = PackedMatrix (candidate.data(), u, u, nullptr, kernels, panel);
    }
}

void GruLayer::run (const Workspace& workspace) const noexcept
{
    const int units = settings.units;
    float* state = workspace.at (buffers.state);

    if (buffers.initialState >= 0)
        std::copy_n (workspace.at (buffers.initialState), units, state);
    else
        std::fill_n (state, units, 0.0f);

    for (int t = 0; t < settings.steps; ++t)
    {
        step (workspace, workspace.at (buffers.input + t * settings.inputSize), state);

        if (settings.returnSequences)
            std::copy_n (state, units, workspace.at (buffers.sequenceOutput + t * units));
    }
}

void GruLayer::step (const Workspace& workspace, const float* x, float* state) const noexcept
{
    using Array = Eigen::Map<Eigen::ArrayXf>;
    const int u = settings.units;
    float* xGates = workspace.at (buffers.inputGates);
    float* hGates = workspace.at (buffers.recurrentGates);

    kernels.matVec ({ x, inputWeights.view(), xGates, workspace.indices });

    if (settings.resetAfter)
    {
        kernels.matVec ({ state, recurrentWeights.view(), hGates, workspace.indices });

        // z and r side by side, then the candidate with r applied to (h U_h + b_h).
        Array (xGates, 2 * u) += Array (hGates, 2 * u);
        applyActivation (settings.recurrentActivation, xGates, 2 * u);
        Array (xGates + 2 * u, u) += Array (xGates + u, u) * Array (hGates + 2 * u, u);
    }
    else
    {
        kernels.matVec ({ state, recurrentWeights.view(), hGates, workspace.indices });
        Array (xGates, 2 * u) += Array (hGates, 2 * u);
        applyActivation (settings.recurrentActivation, xGates, 2 * u);

        // The reset gate scales the state before its product with U_h.
        float* resetState = workspace.at (buffers.resetState);
        Array (resetState, u) = Array (xGates + u, u) * Array (state, u);
        kernels.matVec ({ resetState, recurrentCandidate.view(), hGates + 2 * u, workspace.indices });
        Array (xGates + 2 * u, u) += Array (hGates + 2 * u, u);
    }

    applyActivation (settings.activation, xGates + 2 * u, u);

    // h' = (1 - z) m + z h
    const Array z (xGates, u), candidate (xGates + 2 * u, u);
    Array newState (state, u);
    newState = (1.0f - z) * candidate + z * newState;
}

} // namespace nn
