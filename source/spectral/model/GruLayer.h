#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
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

// Keras GRU over a (steps, inputSize) sequence, gates in the order z, r, h.
// The state starts from the initial-state input (zeros without one) on every
// run, so the layer keeps nothing between calls; the caller carries the state.
class GruLayer final : public Operation
{
public:
    // kernel: (inputSize, 3 units) row-major; recurrentKernel: (units, 3 units);
    // bias: empty, 3 units (input bias) or, with resetAfter, 2 x 3 units
    // (input bias row, then recurrent bias row).
    // sequenceOutput receives every step's output when returnSequences is set
    // and may be null otherwise; state receives the final state.
    GruLayer (const GruSettings& settings, std::vector<float> kernel, std::vector<float> recurrentKernel,
              std::vector<float> bias, const float* input, const float* initialState,
              float* sequenceOutput, float* state);

    void run() noexcept override;

private:
    void step (const float* x) noexcept;

    GruSettings settings;
    std::vector<float> kernel, recurrentKernel, bias;
    const float* input;
    const float* initialState;
    float* sequenceOutput;
    float* state;

    std::vector<float> inputGates, recurrentGates, resetState; // scratch, sized at load
};

} // namespace nn
