#include "engine/CompressorStage.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>

void CompressorStage::updateFromSettings (const ProcessingSettings& settings) noexcept
{
    const float mode = settings.compExpert;
    if (! (mode > -1.0f && mode < 3.0f)) // also rejects NaN before the integer conversion
        return;

    const float threshold = settings.compressorThresholdDb;
    const float ratio = settings.compressorRatio;
    const double wet = settings.compressorAmount;

    switch ((int) mode)
    {
        case 0:
            thresholdDb = threshold + 4.0f;
            slope = 1.0f / (ratio + 2.0f) - 1.0f;
            amount = (float) (wet / 1.2);
            break;
        case 1:
            thresholdDb = threshold + 6.0f;
            slope = 1.0f / ratio - 1.0f;
            amount = (float) (wet / 1.5);
            break;
        case 2:
            thresholdDb = threshold + 8.0f;
            slope = 1.0f / (ratio - 1.0f) - 1.0f;
            amount = (float) (wet * 0.5);
            break;
        default:
            break;
    }
}

void CompressorStage::process (float* samples, int count, bool automaticMakeup) noexcept
{
    makeupDb = automaticMakeup ? -0.5f * staticGainDb (0.0f - thresholdDb) : 0.0f;

    // Longer blocks than the scratch holds run in pieces; the result is the same.
    for (int offset = 0; offset < count; offset += maxChunkSamples)
        processChunk (samples + offset, std::min (maxChunkSamples, count - offset));
}

void CompressorStage::processChunk (float* samples, int count) noexcept
{
    // Below the knee the static gain is 0 whatever the exact level, so samples
    // under it by a margin (0.009 dB, far above the rounding of the level in
    // dB) skip the logarithm; the results are the same.
    const float quietBelow = 0.999f * std::pow (10.0f, (thresholdDb - halfKnee) / 20.0f);

    // Gains first, then the mix, so the detector always sees the dry input.
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        followTargetGain (std::abs (x) < quietBelow ? 0.0f : staticGainDb (levelDb (x) - thresholdDb));
        gainScratch[(size_t) i] = gainDb;
    }

    const float dry = 1.0f - amount;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = dry * x + gainFactor (gainScratch[(size_t) i] + makeupDb) * (amount * x);
    }
}

CompressorStage CompressorStage::makeFinalClipper() noexcept
{
    CompressorStage clipper;
    clipper.thresholdDb = -2.0f;
    clipper.kneeWidth = 0.0f;
    clipper.halfKnee = 0.0f;
    clipper.slope = -0.999f;
    clipper.attackTime = 0.5e-6f;
    clipper.releaseTime = 1.0e-6f;
    clipper.attackCoeff = smoothingCoefficient (clipper.attackTime, clipper.coefficientRate);
    clipper.releaseCoeff = smoothingCoefficient (clipper.releaseTime, clipper.coefficientRate);
    clipper.amount = 1.0f;
    return clipper;
}
