#include "engine/CompressorStage.h"
#include "processor/ProcessingSettings.h"

// Placeholder until the dynamics stage lands: leaves the audio unchanged.
void CompressorStage::updateFromSettings (const ProcessingSettings&) noexcept {}

void CompressorStage::process (float*, int, bool) noexcept {}

CompressorStage CompressorStage::makeFinalClipper() noexcept
{
    return {};
}
