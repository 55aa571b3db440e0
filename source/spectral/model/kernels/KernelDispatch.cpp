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
    const bool avx2 = avx2Kernels() != nullptr && fma && __builtin_cpu_supports ("avx2");
    const bool avx512 = avx512Kernels() != nullptr && fma && __builtin_cpu_supports ("avx512f");
    // AVX-512 first only on AMD: on Zen 4 it runs both networks about 5 %
    // faster than AVX2 (fewer instructions per tile, masked tails), while on
    // some Intel parts 512-bit work lowers the clock for the rest of the audio
    // thread. Every supported set stays available for tests and benchmarks.
    const bool preferAvx512 = avx512 && __builtin_cpu_is ("amd");
    if (preferAvx512)
        sets.push_back (avx512Kernels());
    if (avx2)
        sets.push_back (avx2Kernels());
    if (avx512 && ! preferAvx512)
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
