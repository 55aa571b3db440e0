#pragma once

#include "spectral/model/kernels/KernelSet.h"
#include <cstddef>
#include <memory>
#include <new>

namespace nn
{

// A weight matrix in the panel layout one kernel set streams (see
// PackedMatrixView), with its bias padded alongside; built once at load.
class PackedMatrix
{
public:
    PackedMatrix() = default;

    // rowMajor: rows x cols; bias: cols values or null.
    PackedMatrix (const float* rowMajor, int rows, int cols, const float* bias, const KernelSet& kernels,
                  int panelVectors);

    const PackedMatrixView& view() const noexcept { return packed; }

private:
    struct AlignedDelete
    {
        void operator() (float* p) const noexcept { ::operator delete[] (p, std::align_val_t (64)); }
    };
    static std::unique_ptr<float[], AlignedDelete> allocate (std::size_t floats);

    std::unique_ptr<float[], AlignedDelete> storage, biasStorage;
    PackedMatrixView packed;
};

} // namespace nn
