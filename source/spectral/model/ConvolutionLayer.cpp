#include "spectral/model/ConvolutionLayer.h"

#include <algorithm>

namespace nn
{

ConvolutionLayer::ConvolutionLayer (const ConvolutionGeometry& convolutionGeometry, std::vector<float> kernelValues,
                                    std::vector<float> biasValues, Activation activationToApply,
                                    const float* inputData, float* outputData)
    : geometry (convolutionGeometry), kernel (std::move (kernelValues)), bias (std::move (biasValues)),
      activation (activationToApply), input (inputData), output (outputData),
      paddedWidth (geometry.inputWidth)
{
    if (geometry.samePadding)
    {
        paddedWidth = geometry.inputWidth + geometry.kernelWidth - 1;
        const int paddedHeight = geometry.inputHeight + geometry.kernelHeight - 1;
        padded.assign (static_cast<size_t> (paddedHeight * paddedWidth * geometry.inputChannels), 0.0f);
    }
}

void ConvolutionLayer::run() noexcept
{
    const int channels = geometry.inputChannels;
    const float* source = input;

    if (geometry.samePadding)
    {
        // Only the interior changes; the zero border was set at load time.
        const int rowLength = geometry.inputWidth * channels;
        for (int y = 0; y < geometry.inputHeight; ++y)
            std::copy_n (input + y * rowLength, rowLength,
                         padded.data() + ((y + geometry.padTop()) * paddedWidth + geometry.padLeft()) * channels);
        source = padded.data();
    }

    const int filters = geometry.filters;
    const int patchLength = geometry.kernelWidth * channels; // one kernel row
    const ConstMatrixMap weights (kernel.data(), filters, geometry.kernelHeight * patchLength);
    const int outputHeight = geometry.outputHeight();
    const int outputWidth = geometry.outputWidth();

    for (int y = 0; y < outputHeight; ++y)
    {
        for (int x = 0; x < outputWidth; ++x)
        {
            VectorMap result (output + (y * outputWidth + x) * filters, filters);

            for (int ky = 0; ky < geometry.kernelHeight; ++ky)
            {
                const ConstVectorMap patch (source + ((y + ky) * paddedWidth + x) * channels, patchLength);
                const auto kernelRow = weights.middleCols (ky * patchLength, patchLength);

                if (ky == 0)
                    result.noalias() = kernelRow * patch;
                else
                    result.noalias() += kernelRow * patch;
            }

            if (! bias.empty())
                result += ConstVectorMap (bias.data(), filters);
        }
    }

    applyActivation (activation, output, outputHeight * outputWidth * filters);
}

} // namespace nn
