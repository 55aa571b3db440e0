#include "spectral/model/kernels/KernelDispatch.h"

namespace nn
{
namespace
{

std::vector<const KernelSet*> detectKernelSets()
{
    std::vector<const KernelSet*> sets;
#if VB_MODEL_X86_KERNELS
    __builtin_cpu_init();
    // GCC's and Clang's checks include the operating system's support for
    // the wider registers (XCR0), not only the CPUID bits.
    const bool fma = __builtin_cpu_supports ("fma") != 0;
    // AVX2 first: the AVX-512 kernels measured no faster on the networks here
    // (AMD Zen 4 splits 512-bit operations in two, and the dense layers wait on
    // memory), and on some Intel parts 512-bit work lowers the clock for the
    // rest of the audio thread. They stay available for tests and benchmarks.
    if (avx2Kernels() != nullptr && fma && __builtin_cpu_supports ("avx2"))
        sets.push_back (avx2Kernels());
    if (avx512Kernels() != nullptr && fma && __builtin_cpu_supports ("avx512f"))
        sets.push_back (avx512Kernels());
#endif
    sets.push_back (portableKernels());
    return sets;
}

} // namespace

const std::vector<const KernelSet*>& supportedKernelSets()
{
    static const std::vector<const KernelSet*> sets = detectKernelSets();
    return sets;
}

const KernelSet& defaultKernelSet()
{
    return *supportedKernelSets().front();
}

} // namespace nn
