#pragma once

// The arithmetic the network layers spend their time in, compiled once per
// instruction-set level (KernelsPortable.cpp, KernelsAvx2.cpp,
// KernelsAvx512.cpp) and chosen once when a model loads. This header holds
// only plain data and function-pointer types, so the kernel files include
// nothing that could be compiled with wider instructions than the rest.

namespace nn
{

// A (rows x cols) matrix stored as column panels: panel p holds columns
// [p * panelFloats, p * panelFloats + width_p) of every row, row after row, with
// width_p = the panel's column count rounded up to whole vectors (zeros fill
// the gap). A kernel then reads each panel as one sequential stream.
struct PackedMatrixView
{
    const float* data = nullptr;
    const float* bias = nullptr; // padded like a row, or null for none
    int rows = 0;
    int cols = 0;
    int panelFloats = 0;  // a multiple of vectorFloats
    int vectorFloats = 0;
};

// y (cols) = x (rows) W + bias. Rows whose x value is exactly zero are
// skipped, which leaves the sums unchanged and saves their weights' memory
// traffic (ReLU outputs are often zero). indexScratch holds `rows` ints.
struct MatVecCall
{
    const float* x;
    PackedMatrixView weights;
    float* y;
    int* indexScratch;
};

// A convolution as a product of input patches with the kernel:
// out[p * outStride + f] = bias[f] + sum over s < segments, j < segmentLength of
//   input[p * inStride + s * segmentStride + j] * W[s * segmentLength + j][f]
// for positions p < positions and filters f < W.cols.
struct PatchProductCall
{
    const float* input;
    int positions;
    int inStride;
    int segments;
    int segmentStride;
    int segmentLength;
    PackedMatrixView weights; // rows = segments * segmentLength
    float* output;
    int outStride;
};

struct KernelSet
{
    const char* name;        // "portable", "avx2", "avx512"
    int vectorFloats;        // floats per vector register
    int matVecPanelVectors;  // vectors per panel of a matrix-vector product
    int patchPanelVectors;   // vectors per panel of a convolution kernel
    void (*matVec) (const MatVecCall&) noexcept;
    void (*patchProduct) (const PatchProductCall&) noexcept;
};

// Each is null where the file was built without its instruction set.
const KernelSet* portableKernels() noexcept;
const KernelSet* avx2Kernels() noexcept;
const KernelSet* avx512Kernels() noexcept;

} // namespace nn
