#include "engine/OutputLimiter.h"

// Placeholder until the output stage lands: leaves the audio unchanged.
void OutputLimiter::process (float*, int, bool) noexcept {}
void OutputLimiter::reset() noexcept {}
