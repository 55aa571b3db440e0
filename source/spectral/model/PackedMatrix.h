#pragma once

#include "spectral/model/Operation.h"
#include "spectral/model/kernels/KernelSet.h"
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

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

    void listWeights (std::vector<WeightRange>& ranges) const
    {
        if (storedFloats > 0)
            ranges.push_back ({ storage.get(), storedFloats });
        if (biasFloats > 0)
            ranges.push_back ({ biasStorage.get(), biasFloats });
    }

private:
    struct AlignedDelete
    {
        void operator() (float* p) const noexcept { ::operator delete[] (p, std::align_val_t (64)); }
    };
    static std::unique_ptr<float[], AlignedDelete> allocate (std::size_t floats);

    std::unique_ptr<float[], AlignedDelete> storage, biasStorage;
    PackedMatrixView packed;
    std::size_t storedFloats = 0, biasFloats = 0;
};

} // namespace nn
