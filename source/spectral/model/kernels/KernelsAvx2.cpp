// The kernels for AVX2 with FMA; the build gives this file -mavx2 -mfma on
// x86-64 (cmake/Kernels.cmake), and it is only called where the processor has both.
#if defined(__AVX2__) && defined(__FMA__)
#define VB_KERNEL_BYTES 32
#define VB_KERNEL_ACCUMULATORS 12
#define VB_KERNEL_NAME "avx2"
#define VB_KERNEL_FUNCTION avx2Kernels
#include "spectral/model/kernels/KernelBody.inc"
#else
#include "spectral/model/kernels/KernelSet.h"
const nn::KernelSet* nn::avx2Kernels() noexcept { return nullptr; }
#endif
