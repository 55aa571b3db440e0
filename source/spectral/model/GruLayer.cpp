#include "spectral/model/GruLayer.h"

#include <algorithm>
#include <cstring>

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
        step (workspace, workspace.at (buffers.input + t * settings.inputSize), state, t == 0);

        if (settings.returnSequences)
            std::copy_n (state, units, workspace.at (buffers.sequenceOutput + t * units));
    }
}

void GruLayer::precompute (const Workspace& workspace) const noexcept
{
    if (buffers.precomputedGates < 0)
        return;

    const int u = settings.units;
    const float* state = workspace.at (buffers.initialState);
    float* from = workspace.at (buffers.precomputedFrom);
    recurrentProduct (workspace, state, workspace.at (buffers.precomputedGates));
    std::copy_n (state, u, from);
    from[u] = 1.0f; // the pair holds a product and its state from now on
}

bool GruLayer::takePrecomputed (const Workspace& workspace, const float* state, float* gates) const noexcept
{
    if (buffers.precomputedGates < 0)
        return false;

    // Bit for bit, so even the sign of a zero is the one it was computed
    // from; then the product is the one run() would compute, however often
    // it is reused (a state held through silence).
    const int u = settings.units;
    const float* from = workspace.at (buffers.precomputedFrom);
    if (from[u] != 1.0f || std::memcmp (from, state, sizeof (float) * (size_t) u) != 0)
        return false;

    const int columns = settings.resetAfter ? 3 * u : 2 * u;
    std::copy_n (workspace.at (buffers.precomputedGates), columns, gates);
    return true;
}

void GruLayer::recurrentProduct (const Workspace& workspace, const float* state, float* gates) const noexcept
{
    kernels.matVec ({ state, recurrentWeights.view(), gates, workspace.indices });
}

void GruLayer::step (const Workspace& workspace, const float* x, float* state, bool first) const noexcept
{
    const int u = settings.units;
    float* xGates = workspace.at (buffers.inputGates);
    float* hGates = workspace.at (buffers.recurrentGates);
    GruGatesCall gates { xGates, hGates, state, nullptr, u, settings.recurrentActivation, settings.activation };

    kernels.matVec ({ x, inputWeights.view(), xGates, workspace.indices });
    if (! (first && takePrecomputed (workspace, state, hGates)))
        recurrentProduct (workspace, state, hGates);

    if (settings.resetAfter)
    {
        // z = f (x W_z + h U_z + b_z), likewise r; the candidate
        // m = g (x W_h + b_xh + r (h U_h + b_hh)); h' = (1 - z) m + z h.
        kernels.gruResetAfterUpdate (gates);
    }
    else
    {
        // The reset gate scales the state before its product with U_h:
        // m = g (x W_h + b_h + (r h) U_h).
        gates.resetState = workspace.at (buffers.resetState);
        kernels.gruResetGates (gates);
        kernels.matVec ({ gates.resetState, recurrentCandidate.view(), hGates + 2 * u, workspace.indices });
        kernels.gruCandidateUpdate (gates);
    }
}

} // namespace nn
