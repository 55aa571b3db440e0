#pragma once

// The engine runs its chain on chunks of at most this many internal-rate
// samples; longer host blocks are split. Every per-block scratch buffer in the
// chain is sized for it once, at construction, so the audio thread never allocates.
inline constexpr int maxChunkSamples = 4096;
