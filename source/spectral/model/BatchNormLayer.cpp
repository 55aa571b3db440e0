#include "spectral/model/BatchNormLayer.h"

#include <cmath>

namespace nn
{

BatchNormLayer::BatchNormLayer (int positionCount, int channelCount, const std::vector<float>& movingMean,
                                const std::vector<float>& movingVariance, const std::vector<float>& gamma,
                                const std::vector<float>& betaValues, float epsilon,
                                const float* inputData, float* outputData)
    : positions (positionCount), channels (channelCount), mean (movingMean),
      scale (static_cast<size_t> (channelCount)), beta (static_cast<size_t> (channelCount), 0.0f),
      input (inputData), output (outputData)
{
    for (size_t c = 0; c < scale.size(); ++c)
    {
        const float g = gamma.empty() ? 1.0f : gamma[c];
        scale[c] = g / std::sqrt (movingVariance[c] + epsilon);
        if (! betaValues.empty())
            beta[c] = betaValues[c];
    }
}

void BatchNormLayer::run() noexcept
{
    using ChannelArray = Eigen::Map<const Eigen::ArrayXf>;
    const ChannelArray meanArray (mean.data(), channels), scaleArray (scale.data(), channels),
                       betaArray (beta.data(), channels);

    for (int p = 0; p < positions; ++p)
    {
        const ChannelArray x (input + p * channels, channels);
        Eigen::Map<Eigen::ArrayXf> (output + p * channels, channels) = (x - meanArray) * scaleArray + betaArray;
    }
}

} // namespace nn
