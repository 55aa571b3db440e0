#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
#include "spectral/model/PackedMatrix.h"
#include <vector>

namespace nn
{

struct GruSettings
{
    int steps = 1, inputSize = 1, units = 1;
    Activation activation = Activation::tanh;
    Activation recurrentActivation = Activation::sigmoid;
    bool resetAfter = true;      // reset gate applied after the recurrent product (cuDNN/PyTorch form)
    bool returnSequences = false;
};

// Where a GRU's tensors and scratch live in the workspace; -1 for none.
struct GruBuffers
{
    int input = -1, initialState = -1, sequenceOutput = -1, state = -1;
    int inputGates = -1, recurrentGates = -1, resetState = -1; // scratch: 3u, 3u, u floats
    // With an initial state: the first step's recurrent product computed
    // ahead (3u floats), and the state it was computed from plus a flag that
    // one was (u + 1 floats).
    int precomputedGates = -1, precomputedFrom = -1;
};

// Keras GRU over a (steps, inputSize) sequence, gates in the order z, r, h.
// The state starts from the initial-state input (zeros without one) on every
// run, so the layer keeps nothing between calls; the caller carries the state.
class GruLayer final : public Operation
{
public:
    // kernel: (inputSize, 3 units) row-major; recurrentKernel: (units, 3 units);
    // bias: empty, 3 units (input bias) or, with resetAfter, 2 x 3 units
    // (input bias row, then recurrent bias row). The matrices are packed for
    // the kernels with their biases; without resetAfter the recurrent kernel
    // is split into its z-r columns and its candidate columns, which the step
    // multiplies with different vectors.
    GruLayer (const GruSettings& settings, const std::vector<float>& kernel, const std::vector<float>& recurrentKernel,
              const std::vector<float>& bias, const KernelSet& kernels, const GruBuffers& buffers);

    void run (const Workspace& workspace) const noexcept override;

    // The first step's recurrent product from the initial state as it stands
    // (h U + b, or without resetAfter its z and r columns). run() uses it if
    // the initial state is then bit for bit the same, and computes it otherwise.
    void precompute (const Workspace& workspace) const noexcept override;

    void listWeights (std::vector<WeightRange>& ranges) const override
    {
        inputWeights.listWeights (ranges);
        recurrentWeights.listWeights (ranges);
        recurrentCandidate.listWeights (ranges);
    }

private:
    void step (const Workspace& workspace, const float* x, float* state, bool first) const noexcept;
    void recurrentProduct (const Workspace& workspace, const float* state, float* gates) const noexcept;
    bool takePrecomputed (const Workspace& workspace, const float* state, float* gates) const noexcept;

    GruSettings settings;
    const KernelSet& kernels;
    GruBuffers buffers;
    PackedMatrix inputWeights;           // W with the input bias
    PackedMatrix recurrentWeights;       // resetAfter: U with the recurrent bias; else U's z and r columns
    PackedMatrix recurrentCandidate;     // without resetAfter: U's candidate columns
};

} // namespace nn
