#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
#include "spectral/model/PackedMatrix.h"

namespace nn
{

// y = x W + b along the last axis, for each of `rows` vectors of the input.
class DenseLayer final : public Operation
{
public:
    // weights: the kernel (inputSize x units) with its bias, packed for the kernels.
    DenseLayer (int rows, PackedMatrix weights, Activation activation, const KernelSet& kernels,
                int inputOffset, int outputOffset);

    void run (const Workspace& workspace) const noexcept override;
    void listWeights (std::vector<WeightRange>& ranges) const override { weights.listWeights (ranges); }

private:
    int rows;
    PackedMatrix weights;
    Activation activation;
    const KernelSet& kernels;
    int inputOffset, outputOffset;
};

} // namespace nn
