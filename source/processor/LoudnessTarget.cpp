/*
 * Maps a target choice to a fixed LUFS value from one of two four-entry tables, keeping the
 * current target on unusable input.
 */
#include "processor/LoudnessTarget.h"

#include <cmath>

float loudnessTargetFor (float choice, ProcessingMode mode, float currentTarget) noexcept
{
    static constexpr float monoTargets[] { -14.0f, -16.0f, -23.0f, -27.0f };
    static constexpr float stereoTargets[] { -17.0f, -19.0f, -26.0f, -30.0f };

    if (! std::isfinite (choice))
        return currentTarget;

    // Example: a choice of 2.7 gives index 2, which is −23 in singleEngine mode and −26 otherwise.
    const auto index = static_cast<long long> (choice); // truncation, as the parameter stores whole values
    if (index < 0 || index > 3)
        return currentTarget;

    return mode == ProcessingMode::singleEngine ? monoTargets[index] : stereoTargets[index];
}
