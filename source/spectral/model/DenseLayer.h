#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
#include <vector>

namespace nn
{

// y = x W + b along the last axis, for each of `rows` vectors of the input.
class DenseLayer final : public Operation
{
public:
    // kernel: (inputSize, units) row-major; bias: units floats, or empty.
    DenseLayer (int rows, int inputSize, int units, std::vector<float> kernel, std::vector<float> bias,
                Activation activation, const float* input, float* output);

    void run() noexcept override;

private:
    int rows, inputSize, units;
    std::vector<float> kernel, bias;
    Activation activation;
    const float* input;
    float* output;
};

} // namespace nn
