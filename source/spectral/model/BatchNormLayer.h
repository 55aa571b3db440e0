#pragma once

#include "spectral/model/Operation.h"
#include <vector>

namespace nn
{

// Inference-time batch normalisation over the last axis:
// y = (x - mean) * gamma / sqrt(variance + epsilon) + beta, per channel.
class BatchNormLayer final : public Operation
{
public:
    // gamma or beta may be empty (the layer was built without scale or centre).
    BatchNormLayer (int positions, int channels, const std::vector<float>& mean, const std::vector<float>& variance,
                    const std::vector<float>& gamma, const std::vector<float>& beta, float epsilon,
                    const float* input, float* output);

    void run() noexcept override;

private:
    int positions, channels;
    std::vector<float> mean, scale, beta; // scale = gamma / sqrt(variance + epsilon)
    const float* input;
    float* output;
};

} // namespace nn
