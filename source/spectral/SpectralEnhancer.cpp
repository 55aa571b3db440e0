#include "spectral/SpectralEnhancer.h"

#include <cstddef>

void SpectralEnhancer::pushSample (float sample) noexcept
{
    pending[(std::size_t) pendingWrite] = sample;
    pendingWrite = (pendingWrite + 1) % (int) pending.size();
}

float SpectralEnhancer::pullSample() noexcept
{
    const float sample = pending[(std::size_t) pendingRead];
    pendingRead = (pendingRead + 1) % (int) pending.size();
    return sample;
}

void SpectralEnhancer::reset() noexcept
{
    pending.fill (0.0f);
    pendingRead = pendingWrite = 0;
}
