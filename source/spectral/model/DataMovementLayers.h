#pragma once

#include "spectral/model/Operation.h"
#include <vector>

namespace nn
{

// Layers that only move floats: cropping, up-sampling and concatenation.
// Each works on a tensor seen as (outer, length, channels) or (outer, width).

// Drops `begin` steps at the start and `end` at the end of the length axis
// (Cropping1D, also per time slice under TimeDistributed).
class CroppingLayer final : public Operation
{
public:
    CroppingLayer (int outer, int length, int channels, int begin, int end, int inputOffset, int outputOffset);
    void run (const Workspace& workspace) const noexcept override;

private:
    int outer, length, channels, begin, end;
    int inputOffset, outputOffset;
};

// Repeats every step `factor` times: out[t] = in[floor(t / factor)].
class UpSamplingLayer final : public Operation
{
public:
    UpSamplingLayer (int length, int channels, int factor, int inputOffset, int outputOffset);
    void run (const Workspace& workspace) const noexcept override;

private:
    int length, channels, factor;
    int inputOffset, outputOffset;
};

// Joins its inputs along the last axis; all share the leading dimensions.
class ConcatenateLayer final : public Operation
{
public:
    struct Part
    {
        int offset;
        int width; // size of the part's last axis
    };

    ConcatenateLayer (int outer, std::vector<Part> parts, int outputOffset);
    void run (const Workspace& workspace) const noexcept override;

private:
    int outer, outputWidth = 0;
    std::vector<Part> parts;
    int outputOffset;
};

} // namespace nn
