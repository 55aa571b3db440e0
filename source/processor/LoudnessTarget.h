#pragma once

enum class ProcessingMode
{
    singleEngine = 1,
    perChannel = 2
};

// The loudness target in LUFS for a "lufs_target" choice, or currentTarget
// unchanged when the choice is outside 0..3. Stereo targets sit 3 LU below
// mono ones because the meter measures one channel of the pair.
float loudnessTargetFor (float choice, ProcessingMode mode, float currentTarget) noexcept;
