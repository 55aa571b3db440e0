#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

// Placeholder until the automatic level lands.
void AiAudioProcesser::updateAutomaticLevel() noexcept {}

void AiAudioProcesser::applyLoudnessGain (float*, int) noexcept {}
