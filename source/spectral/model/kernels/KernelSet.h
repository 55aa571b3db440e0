#pragma once

// The arithmetic the network layers spend their time in, compiled once per
// instruction-set level (KernelsPortable.cpp, KernelsAvx2.cpp,
// KernelsAvx512.cpp) and chosen once when a model loads. This header holds
// only plain data and function-pointer types, so the kernel files include
// nothing that could be compiled with wider instructions than the rest.
#include "spectral/model/ActivationKind.h"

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
    int* indexScratch; // rows ints
    Activation activation = Activation::linear; // applied to y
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
    Activation activation = Activation::linear; // applied to each output
    // Null, or for segments 1 with segmentLength a multiple of inStride: the
    // masks of nonzero inputs (see nonzeroMasks) of the positions the call
    // reads, from input position 0; the kernel then visits only those inputs.
    const unsigned* inputMasks = nullptr;
};

// Activations of a GRU step, in place: see GruLayer::step for the formulas.
struct GruGatesCall
{
    float* inputGates;           // x W + b: z, r, candidate (3 units)
    const float* recurrentGates; // h U + b: z, r and, with resetAfter, candidate
    float* state;                // units
    float* resetState;           // without resetAfter: receives r * h (units)
    int units;
    Activation gateActivation, candidateActivation;
};

struct KernelSet
{
    const char* name;        // "portable", "avx2", "avx512"
    int vectorFloats;        // floats per vector register
    int matVecPanelVectors;  // vectors per panel of a matrix-vector product
    int patchPanelVectors;   // vectors per panel of a convolution kernel
    void (*matVec) (const MatVecCall&) noexcept;
    void (*patchProduct) (const PatchProductCall&) noexcept;
    // For each of `positions` vectors of `channels` floats at input: bit c % 32
    // of word c / 32 of its maskWordsPerPosition (channels) words is set when
    // channel c is nonzero. Returns the number of nonzero values. Null where
    // the kernels do better without (then patchProduct gets no masks).
    int (*nonzeroMasks) (const float* input, int positions, int channels, unsigned* masks) noexcept;
    // With resetAfter: the whole state update from both products.
    void (*gruResetAfterUpdate) (const GruGatesCall&) noexcept;
    // Without resetAfter: z and r (into inputGates) and r * h, before the
    // candidate's product; then the update once that product is in
    // recurrentGates + 2 units.
    void (*gruResetGates) (const GruGatesCall&) noexcept;
    void (*gruCandidateUpdate) (const GruGatesCall&) noexcept;
};

// Words of nonzero masks per input position of `channels` (KernelSet::nonzeroMasks).
constexpr int maskWordsPerPosition (int channels) noexcept { return (channels + 31) / 32; }

// Each is null where the file was built without its instruction set.
const KernelSet* portableKernels() noexcept;
const KernelSet* avx2Kernels() noexcept;
const KernelSet* avx512Kernels() noexcept;

} // namespace nn
