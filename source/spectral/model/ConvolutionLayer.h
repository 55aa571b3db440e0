#pragma once

#include "spectral/model/Activation.h"
#include "spectral/model/Operation.h"
#include "spectral/model/PackedMatrix.h"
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
    // The input is a source of inputWidth / upSampling steps with every step
    // repeated upSampling times (an UpSampling1D before a 1-D convolution);
    // the convolution reads the source and folds the repeats into its kernel.
    int upSampling = 1;

    int outputHeight() const noexcept { return samePadding ? inputHeight : inputHeight - kernelHeight + 1; }
    int outputWidth() const noexcept  { return samePadding ? inputWidth : inputWidth - kernelWidth + 1; }
    // 'same' puts floor((k - 1) / 2) zeros before the data and the rest after.
    int padTop() const noexcept  { return samePadding ? (kernelHeight - 1) / 2 : 0; }
    int padLeft() const noexcept { return samePadding ? (kernelWidth - 1) / 2 : 0; }
};

class ConvolutionLayer final : public Operation
{
public:
    // Floats of workspace scratch the layer needs for a zero-bordered copy of
    // its source (0 when it can read the source where it is).
    static int scratchFloats (const ConvolutionGeometry& geometry);
    // Ints of workspace index scratch it needs (for the kernels' masks of
    // nonzero inputs).
    static int indexScratchInts (const ConvolutionGeometry& geometry);

    // kernel: (filters, kernelHeight, kernelWidth, inputChannels) row-major;
    // bias: filters floats, or empty. borderValues: with 'same' padding, the
    // value per channel the border holds instead of zero (a folded
    // normalisation's preimage of zero), or empty.
    ConvolutionLayer (const ConvolutionGeometry& geometry, const std::vector<float>& kernel,
                      const std::vector<float>& bias, const std::vector<float>& borderValues, Activation activation,
                      const KernelSet& kernels, int sourceOffset, int scratchOffset, int outputOffset);

    void run (const Workspace& workspace) const noexcept override;

    void listWeights (std::vector<WeightRange>& ranges) const override
    {
        for (const auto& phase : phases)
            phase.weights.listWeights (ranges);
    }

private:
    // Output steps t = q * upSampling + residue read source steps
    // q + firstStep ... q + firstStep + taps - 1; each phase has its kernel
    // with the repeated taps summed (one phase without up-sampling).
    struct Phase
    {
        int residue = 0, firstStep = 0, taps = 0, positions = 0;
        PackedMatrix weights; // (kernelHeight * taps * channels) x filters
    };

    struct Padding
    {
        int top = 0, bottom = 0, left = 0, right = 0; // zero rows and steps around the source
        int width() const noexcept { return left + right; }
    };
    static Padding paddingFor (const ConvolutionGeometry& geometry);
    static bool usesMasksFor (const ConvolutionGeometry& geometry);
    // The kernels' masks of nonzero inputs over the zero-bordered source, in
    // the workspace's index scratch, or null where the dense kernels are faster.
    const unsigned* nonzeroMasks (const Workspace& workspace) const noexcept;
    void fillBorder (float* padded) const noexcept;
    static Phase phaseFor (const ConvolutionGeometry& geometry, int residue);

    ConvolutionGeometry geometry;
    Padding padding;
    int sourceWidth, paddedWidth;
    std::vector<Phase> phases;
    std::vector<float> border;          // per channel; empty: the border is zero
    std::vector<unsigned> borderMask;   // the kernels' mask of one border position
    Activation activation;
    const KernelSet& kernels;
    bool usesMasks;
    int sourceOffset, scratchOffset, outputOffset;
};

} // namespace nn
