#include "spectral/model/DataMovementLayers.h"

#include <algorithm>

namespace nn
{

CroppingLayer::CroppingLayer (int outerCount, int lengthIn, int channelCount, int cropBegin, int cropEnd,
                              const float* inputData, float* outputData)
    : outer (outerCount), length (lengthIn), channels (channelCount), begin (cropBegin), end (cropEnd),
      input (inputData), output (outputData)
{
}

void CroppingLayer::run() noexcept
{
    const int kept = (length - begin - end) * channels;
    for (int o = 0; o < outer; ++o)
        std::copy_n (input + (o * length + begin) * channels, kept, output + o * kept);
}

UpSamplingLayer::UpSamplingLayer (int lengthIn, int channelCount, int repeatFactor,
                                  const float* inputData, float* outputData)
    : length (lengthIn), channels (channelCount), factor (repeatFactor), input (inputData), output (outputData)
{
}

void UpSamplingLayer::run() noexcept
{
    float* destination = output;
    for (int t = 0; t < length; ++t)
        for (int repeat = 0; repeat < factor; ++repeat, destination += channels)
            std::copy_n (input + t * channels, channels, destination);
}

ConcatenateLayer::ConcatenateLayer (int outerCount, std::vector<Part> inputParts, float* outputData)
    : outer (outerCount), parts (std::move (inputParts)), output (outputData)
{
    for (const auto& part : parts)
        outputWidth += part.width;
}

void ConcatenateLayer::run() noexcept
{
    for (int o = 0; o < outer; ++o)
    {
        float* destination = output + o * outputWidth;
        for (const auto& part : parts)
        {
            std::copy_n (part.data + o * part.width, part.width, destination);
            destination += part.width;
        }
    }
}

} // namespace nn
