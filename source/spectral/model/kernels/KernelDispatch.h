#pragma once

#include "spectral/model/kernels/KernelSet.h"
#include <vector>

namespace nn
{

// The kernel sets this processor can run, preferred first; the portable set
// is always among them (last).
const std::vector<const KernelSet*>& supportedKernelSets();

// The set models use unless told otherwise: the first of supportedKernelSets(),
// decided once per process.
const KernelSet& defaultKernelSet();

} // namespace nn
