/*
 * Runs a stride-1 convolution, possibly over an up-sampled input, as products of input patches
 * with packed weight matrices. The constructor works out which source steps each output residue
 * reads (a Phase), sums the kernel taps that land on the same repeated step into one matrix per
 * phase, and sizes the padding. Each run copies the source into padded scratch when padding is
 * needed, may build masks of nonzero inputs, and then calls the kernel set's patch product once
 * per output row and phase.
 */
#include "spectral/model/ConvolutionLayer.h"

#include <algorithm>

namespace nn
{
namespace
{

// Rounds toward negative infinity for a positive divisor, unlike C++ division: floorDivide (-1, 2)
// is -1 where -1 / 2 is 0.
int floorDivide (int a, int b) noexcept
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// Output step t = q * f + residue reads source steps q + floor((residue + kx - padLeft) / f). For
// f 2, kernelWidth 3 and padLeft 1, residue 0 gives firstStep -1 and taps 2, and residue 1 gives
// firstStep 0 and taps 2; for an output width of 8, each residue has 4 positions.
ConvolutionLayer::Phase ConvolutionLayer::phaseFor (const ConvolutionGeometry& g, int residue)
{
    const int f = g.upSampling;
    Phase phase;
    phase.residue = residue;
    phase.firstStep = floorDivide (residue - g.padLeft(), f);
    phase.taps = floorDivide (residue + g.kernelWidth - 1 - g.padLeft(), f) - phase.firstStep + 1;
    phase.positions = std::max (0, (g.outputWidth() - residue + f - 1) / f);
    return phase;
}

// Left padding covers the most negative firstStep of any phase; right padding covers the furthest
// read past the last source step. With the numbers above and a source of 4 steps, residue 0 needs
// one step on the left and residue 1 one on the right.
ConvolutionLayer::Padding ConvolutionLayer::paddingFor (const ConvolutionGeometry& g)
{
    const int source = g.inputWidth / g.upSampling;
    Padding padding;
    padding.top = g.padTop();
    padding.bottom = g.samePadding ? g.kernelHeight - 1 - padding.top : 0;
    for (int residue = 0; residue < g.upSampling; ++residue)
    {
        const Phase phase = phaseFor (g, residue);
        if (phase.positions == 0)
            continue;
        padding.left = std::max (padding.left, -phase.firstStep);
        padding.right = std::max (padding.right, phase.positions - 1 + phase.firstStep + phase.taps - source);
    }
    return padding;
}

int ConvolutionLayer::scratchFloats (const ConvolutionGeometry& g)
{
    const Padding padding = paddingFor (g);
    if (padding.width() == 0 && padding.top == 0 && padding.bottom == 0)
        return 0;
    return (g.inputHeight + padding.top + padding.bottom) * (g.inputWidth / g.upSampling + padding.width())
         * g.inputChannels;
}

bool ConvolutionLayer::usesMasksFor (const ConvolutionGeometry& g)
{
    // A kernel one row tall reads whole input positions, which the kernels
    // can then skip channel by channel; with few channels the bookkeeping
    // costs more than the skipped products.
    return g.kernelHeight == 1 && g.inputChannels >= 16;
}

int ConvolutionLayer::indexScratchInts (const ConvolutionGeometry& g)
{
    // Masks are only made for kernels one row tall (see run()).
    if (! usesMasksFor (g))
        return 0;
    // Only kernels one row tall get masks, and they have no top or bottom padding, so inputHeight
    // rows of padded width suffice.
    return g.inputHeight * (g.inputWidth / g.upSampling + paddingFor (g).width()) * maskWordsPerPosition (g.inputChannels);
}

ConvolutionLayer::ConvolutionLayer (const ConvolutionGeometry& convolutionGeometry, const std::vector<float>& kernel,
                                    const std::vector<float>& bias, const std::vector<float>& borderValues,
                                    Activation activationToApply, const KernelSet& kernelSet, int source, int scratch,
                                    int output)
    : geometry (convolutionGeometry), padding (paddingFor (geometry)), sourceWidth (geometry.inputWidth / geometry.upSampling),
      paddedWidth (sourceWidth + padding.width()), border (borderValues), activation (activationToApply), kernels (kernelSet),
      usesMasks (usesMasksFor (geometry)), sourceOffset (source), scratchOffset (scratch), outputOffset (output)
{
    const int channels = geometry.inputChannels;
    // One bit per channel, with channel c in word c / 32. A bit is set where the border value is
    // nonzero, so those border positions are never skipped as zero inputs.
    borderMask.assign (size_t (maskWordsPerPosition (channels)), 0u);
    for (int c = 0; c < int (border.size()); ++c)
        if (border[size_t (c)] != 0.0f)
            borderMask[size_t (c / 32)] |= 1u << (c % 32);
    const int filters = geometry.filters;
    const int kh = geometry.kernelHeight, kw = geometry.kernelWidth;

    for (int residue = 0; residue < geometry.upSampling; ++residue)
    {
        Phase phase = phaseFor (geometry, residue);
        // A residue that no output step has gets no phase. Phases can therefore be fewer than
        // upSampling, and each one keeps its own residue.
        if (phase.positions == 0)
            continue;

        // Rows (ky, tap, channel), columns filters: the order the patches are read in.
        std::vector<float> folded (size_t (kh * phase.taps * channels) * size_t (filters), 0.0f);
        for (int f = 0; f < filters; ++f)
            for (int ky = 0; ky < kh; ++ky)
                for (int kx = 0; kx < kw; ++kx)
                {
                    // Several kx land on one source step when steps repeat, and their weights are
                    // summed. With up-sampling 2, kernelWidth 3 and padLeft 1, residue 0 maps kx 0
                    // to tap 0 and both kx 1 and kx 2 to tap 1.
                    const int tap = floorDivide (residue + kx - geometry.padLeft(), geometry.upSampling) - phase.firstStep;
                    for (int c = 0; c < channels; ++c)
                    {
                        const size_t row = size_t ((ky * phase.taps + tap) * channels + c);
                        folded[row * size_t (filters) + size_t (f)] += kernel[size_t (((f * kh + ky) * kw + kx) * channels + c)];
                    }
                }

        phase.weights = PackedMatrix (folded.data(), kh * phase.taps * channels, filters,
                                      bias.empty() ? nullptr : bias.data(), kernels, kernels.patchPanelVectors);
        phases.push_back (std::move (phase));
    }
}

const unsigned* ConvolutionLayer::nonzeroMasks (const Workspace& workspace) const noexcept
{
    // Read from the source, not the zero-bordered copy just written (loads
    // right behind a bulk copy's stores wait for them).
    const int channels = geometry.inputChannels;
    const int words = maskWordsPerPosition (channels);
    const float* source = workspace.at (sourceOffset);
    auto* masks = reinterpret_cast<unsigned*> (workspace.indices);

    // A first look decides: when few inputs are zero the dense kernels are
    // faster and the rest of the masks would be wasted work.
    const int rowLength = sourceWidth * channels;
    // Up to 16 positions of the first row are masked into the slot row 0 will use. When the
    // returned count reaches three quarters of the sampled values, say 192 of 16 positions by 16
    // channels, the dense path is taken.
    const int sample = std::min (sourceWidth, 16);
    if (kernels.nonzeroMasks (source, sample, channels, masks + (padding.top * paddedWidth + padding.left) * words) * 4
        >= sample * channels * 3)
        return nullptr;

    for (int y = 0; y < geometry.inputHeight; ++y)
    {
        unsigned* row = masks + ((y + padding.top) * paddedWidth + padding.left) * words;
        // The border steps on each side of a row take the border mask, so patches that reach into
        // the padding still see its nonzero channels.
        for (int q = -padding.left; q < 0; ++q)
            std::copy_n (borderMask.data(), words, row + q * words);
        kernels.nonzeroMasks (source + y * rowLength, sourceWidth, channels, row);
        for (int q = sourceWidth; q < sourceWidth + padding.right; ++q)
            std::copy_n (borderMask.data(), words, row + q * words);
    }
    return masks;
}

void ConvolutionLayer::fillBorder (float* padded) const noexcept
{
    // Rewritten on every run: a few positions, and the workspace stays zero
    // when it is made, as every other layer expects.
    const int channels = geometry.inputChannels;
    const int paddedHeight = geometry.inputHeight + padding.top + padding.bottom;
    for (int y = 0; y < paddedHeight; ++y)
    {
        // A position is border when its row lies in the top or bottom padding, or when its step
        // lies outside the interior columns.
        const bool borderRow = y < padding.top || y >= padding.top + geometry.inputHeight;
        for (int q = 0; q < paddedWidth; ++q)
            if (borderRow || q < padding.left || q >= padding.left + sourceWidth)
                std::copy_n (border.data(), channels, padded + (y * paddedWidth + q) * channels);
    }
}

void ConvolutionLayer::run (const Workspace& workspace) const noexcept
{
    const int channels = geometry.inputChannels;
    const float* source = workspace.at (sourceOffset);

    // A negative scratchOffset means the source is read in place. In that case there is no
    // padding, paddedWidth equals sourceWidth, and the indexing below still holds.
    if (scratchOffset >= 0)
    {
        // Only the interior changes; a zero border was set when the workspace was made.
        float* padded = workspace.at (scratchOffset);
        if (! border.empty())
            fillBorder (padded);
        const int rowLength = sourceWidth * channels;
        for (int y = 0; y < geometry.inputHeight; ++y)
            std::copy_n (source + y * rowLength, rowLength,
                         padded + ((y + padding.top) * paddedWidth + padding.left) * channels);
        source = padded;
    }

    const unsigned* masks = usesMasks && kernels.nonzeroMasks != nullptr ? nonzeroMasks (workspace) : nullptr;
    const int words = maskWordsPerPosition (channels);

    const int filters = geometry.filters;
    const int outputWidth = geometry.outputWidth();
    float* output = workspace.at (outputOffset);

    for (int y = 0; y < geometry.outputHeight(); ++y)
        for (const auto& phase : phases)
        {
            // Output row y reads padded rows y to y + kernelHeight - 1. Because padding.left is at
            // least -firstStep, the start never falls before the row.
            const int firstPosition = y * paddedWidth + padding.left + phase.firstStep;
            PatchProductCall call;
            call.input = source + firstPosition * channels;
            call.positions = phase.positions;
            call.inStride = channels;
            call.segments = geometry.kernelHeight;
            call.segmentStride = paddedWidth * channels;
            call.segmentLength = phase.taps * channels;
            call.weights = phase.weights.view();
            call.output = output + (y * outputWidth + phase.residue) * filters;
            // Outputs of one phase are upSampling steps apart, so the phases interleave into the
            // full row, while the input moves one source step per output.
            call.outStride = geometry.upSampling * filters;
            call.activation = activation;
            call.inputMasks = masks != nullptr ? masks + firstPosition * words : nullptr;
            kernels.patchProduct (call);
        }
}

} // namespace nn
