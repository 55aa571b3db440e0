#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
#include <vector>

namespace nn
{

// Geometry of a stride-1, dilation-1 convolution (cross-correlation) over a
// (height, width, channels) input. A 1-D convolution is the case height 1,
// kernelHeight 1.
struct ConvolutionGeometry
{
    int inputHeight = 1, inputWidth = 1, inputChannels = 1;
    int filters = 1, kernelHeight = 1, kernelWidth = 1;
    bool samePadding = false; // 'same': output as large as the input, zeros around it

    int outputHeight() const noexcept { return samePadding ? inputHeight : inputHeight - kernelHeight + 1; }
    int outputWidth() const noexcept  { return samePadding ? inputWidth : inputWidth - kernelWidth + 1; }
    // 'same' puts floor((k - 1) / 2) zeros before the data and the rest after.
    int padTop() const noexcept  { return samePadding ? (kernelHeight - 1) / 2 : 0; }
    int padLeft() const noexcept { return samePadding ? (kernelWidth - 1) / 2 : 0; }
};

class ConvolutionLayer final : public Operation
{
public:
    // kernel: (filters, kernelHeight, kernelWidth, inputChannels) row-major;
    // bias: filters floats, or empty.
    ConvolutionLayer (const ConvolutionGeometry& geometry, std::vector<float> kernel, std::vector<float> bias,
                      Activation activation, const float* input, float* output);

    void run() noexcept override;

private:
    ConvolutionGeometry geometry;
    std::vector<float> kernel, bias;
    Activation activation;
    const float* input;
    float* output;

    // For 'same': the input inside a zero border, so that every kernel row
    // reads one contiguous run of kernelWidth * inputChannels floats.
    std::vector<float> padded;
    int paddedWidth;
};

} // namespace nn
