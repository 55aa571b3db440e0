// The baseline kernels: 128-bit vectors, which every x86-64 processor (SSE2)
// and every ARM64 one (NEON) has.
#define VB_KERNEL_BYTES 16
#define VB_KERNEL_ACCUMULATORS 12
#define VB_KERNEL_NAME "portable"
#define VB_KERNEL_FUNCTION portableKernels
#include "spectral/model/kernels/KernelBody.inc"
