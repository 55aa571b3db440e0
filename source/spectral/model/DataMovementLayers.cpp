/*
 * Implements three operations that only copy floats between workspace offsets and do no
 * arithmetic. Cropping drops steps from the length axis of each outer slice. Up-sampling repeats
 * each step of a (length, channels) tensor. Concatenation writes, for each outer row, every part's
 * row side by side. Each constructor only stores the sizes and offsets the layer factory hands it,
 * and run reads and writes through Workspace::at, so nothing carries over from one run to the
 * next.
 */
#include "spectral/model/DataMovementLayers.h"

#include <algorithm>

namespace nn
{

CroppingLayer::CroppingLayer (int outerCount, int lengthIn, int channelCount, int cropBegin, int cropEnd,
                              int input, int output)
    : outer (outerCount), length (lengthIn), channels (channelCount), begin (cropBegin), end (cropEnd),
      inputOffset (input), outputOffset (output)
{
}

void CroppingLayer::run (const Workspace& workspace) const noexcept
{
    const float* input = workspace.at (inputOffset);
    float* output = workspace.at (outputOffset);
    // Each outer slice keeps length - begin - end steps of channels floats. For example, length
    // 10, begin 2, end 3 and channels 4 keep 20 floats, read from float 8 of the slice and packed
    // one after another in the output.
    const int kept = (length - begin - end) * channels;
    for (int o = 0; o < outer; ++o)
        std::copy_n (input + (o * length + begin) * channels, kept, output + o * kept);
}

UpSamplingLayer::UpSamplingLayer (int lengthIn, int channelCount, int repeatFactor, int input, int output)
    : length (lengthIn), channels (channelCount), factor (repeatFactor), inputOffset (input), outputOffset (output)
{
}

void UpSamplingLayer::run (const Workspace& workspace) const noexcept
{
    const float* input = workspace.at (inputOffset);
    float* destination = workspace.at (outputOffset);
    // The destination pointer only moves forward, so the output is written in order. With factor
    // 2, input step t lands at output steps 2t and 2t + 1.
    for (int t = 0; t < length; ++t)
        for (int repeat = 0; repeat < factor; ++repeat, destination += channels)
            std::copy_n (input + t * channels, channels, destination);
}

ConcatenateLayer::ConcatenateLayer (int outerCount, std::vector<Part> inputParts, int output)
    : outer (outerCount), parts (std::move (inputParts)), outputOffset (output)
{
    // outputWidth is the sum of the parts' widths, so parts of widths 3 and 5 give output rows of
    // 8 floats.
    for (const auto& part : parts)
        outputWidth += part.width;
}

void ConcatenateLayer::run (const Workspace& workspace) const noexcept
{
    for (int o = 0; o < outer; ++o)
    {
        // Part p's row o starts at its own offset + o * width, so each input must be a packed
        // block of outer rows.
        float* destination = workspace.at (outputOffset + o * outputWidth);
        for (const auto& part : parts)
        {
            std::copy_n (workspace.at (part.offset + o * part.width), part.width, destination);
            destination += part.width;
        }
    }
}

} // namespace nn
