// The kernels for AVX-512 (F, with FMA); the build gives this file -mavx512f
// on x86-64 (cmake/Kernels.cmake), and it is only called where the processor has it.
#if defined(__AVX512F__) && defined(__FMA__)
#define VB_KERNEL_BYTES 64
#define VB_KERNEL_ACCUMULATORS 24
#define VB_KERNEL_NAME "avx512"
#define VB_KERNEL_FUNCTION avx512Kernels
#include "spectral/model/kernels/KernelBody.inc"
#else
#include "spectral/model/kernels/KernelSet.h"
const nn::KernelSet* nn::avx512Kernels() noexcept { return nullptr; }
#endif
