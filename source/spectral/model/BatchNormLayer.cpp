#include "spectral/model/BatchNormLayer.h"


namespace nn
{

BatchNormLayer::BatchNormLayer (int positionCount, int channelCount, std::vector<float> meanValues,
                                std::vector<float> scaleValues, std::vector<float> betaValues, int input, int output)
    : positions (positionCount), channels (channelCount), mean (std::move (meanValues)), scale (std::move (scaleValues)),
      beta (std::move (betaValues)), inputOffset (input), outputOffset (output)
{
}

void BatchNormLayer::run (const Workspace& workspace) const noexcept
{
    // Plain loops: the channel counts here are small (1 to 32), too short for
    // per-position vector maps to pay off.
    const float* input = workspace.at (inputOffset);
    float* output = workspace.at (outputOffset);
    for (int p = 0; p < positions; ++p, input += channels, output += channels)
        for (int c = 0; c < channels; ++c)
            output[c] = (input[c] - mean[(size_t) c]) * scale[(size_t) c] + beta[(size_t) c];
}

} // namespace nn
