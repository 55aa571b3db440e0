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
    // scale = gamma / sqrt(variance + epsilon), per channel.
    BatchNormLayer (int positions, int channels, std::vector<float> mean, std::vector<float> scale,
                    std::vector<float> beta, int inputOffset, int outputOffset);

    void run (const Workspace& workspace) const noexcept override;

private:
    int positions, channels;
    std::vector<float> mean, scale, beta; // scale = gamma / sqrt(variance + epsilon)
    int inputOffset, outputOffset;
};

} // namespace nn
