/*
 * Builds a PackedMatrix by copying a row-major matrix into panels of panelFloats columns, each
 * row's slice of a panel stored contiguously, in zeroed 64-byte-aligned storage. The bias is
 * padded to the same width.
 */
#include "spectral/model/PackedMatrix.h"

#include <algorithm>

namespace nn
{

std::unique_ptr<float[], PackedMatrix::AlignedDelete> PackedMatrix::allocate (std::size_t floats)
{
    // At least one float is allocated, so an empty matrix still gets storage. The zero fill is
    // what leaves every padding column and the bias tail at zero.
    auto* data = new (std::align_val_t (64)) float[std::max<std::size_t> (floats, 1)];
    std::fill_n (data, std::max<std::size_t> (floats, 1), 0.0f);
    return std::unique_ptr<float[], AlignedDelete> (data);
}

PackedMatrix::PackedMatrix (const float* rowMajor, int rows, int cols, const float* bias, const KernelSet& kernels,
                            int panelVectors)
{
    const int v = kernels.vectorFloats;
    const int paddedCols = (cols + v - 1) / v * v;
    packed.rows = rows;
    packed.cols = cols;
    packed.vectorFloats = v;
    packed.panelFloats = panelVectors * v;

    storedFloats = std::size_t (rows) * std::size_t (paddedCols);
    storage = allocate (storedFloats);
    float* destination = storage.get();
    for (int first = 0; first < cols; first += packed.panelFloats)
    {
        const int valid = std::min (packed.panelFloats, cols - first);
        // The last panel narrows to its columns rounded up to v: with cols 20, v 8 and panelFloats
        // 16, the widths are 16 then 8. That makes 24 per row, equal to paddedCols.
        const int width = std::min (packed.panelFloats, (cols - first + v - 1) / v * v);
        for (int row = 0; row < rows; ++row, destination += width)
            std::copy_n (rowMajor + std::size_t (row) * std::size_t (cols) + std::size_t (first), valid, destination);
    }
    packed.data = storage.get();

    if (bias != nullptr)
    {
        biasFloats = std::size_t (paddedCols);
        biasStorage = allocate (biasFloats);
        std::copy_n (bias, cols, biasStorage.get());
        packed.bias = biasStorage.get();
    }
}

} // namespace nn
