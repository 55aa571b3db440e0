/*
 * Runs the shared matrix-vector kernel once per leading row of the input. Row r reads w.rows
 * floats from inputOffset + r * w.rows and writes w.cols floats, with the activation applied, at
 * outputOffset + r * w.cols.
 */
#include "spectral/model/DenseLayer.h"

namespace nn
{

DenseLayer::DenseLayer (int rowCount, PackedMatrix packedWeights, Activation activationToApply,
                        const KernelSet& kernelSet, int input, int output)
    : rows (rowCount), weights (std::move (packedWeights)), activation (activationToApply), kernels (kernelSet),
      inputOffset (input), outputOffset (output)
{
}

void DenseLayer::run (const Workspace& workspace) const noexcept
{
    const auto& w = weights.view();
    for (int row = 0; row < rows; ++row)
        kernels.matVec ({ workspace.at (inputOffset + row * w.rows), w, workspace.at (outputOffset + row * w.cols),
                          workspace.indices, activation });
}

} // namespace nn
