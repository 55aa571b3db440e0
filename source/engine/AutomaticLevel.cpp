#include "engine/AiAudioProcesser.h"
#include "processor/ProcessingSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int samplesPerLevelUpdate = 2048;
constexpr float speechPresenceThreshold = 0.95f;
constexpr float unusableReadingLufs = -60.0f;
constexpr float maximumErrorStepDb = 1.5f;
constexpr float maximumTrendStepDb = 10.0f;
constexpr float minimumGainDb = -20.0f;
constexpr float maximumGainDb = 40.0f;

struct ControllerConstants
{
    float weight;         // share of the step taken per update
    double trendDivisor;  // how slowly persistent errors build up the trend
};

ControllerConstants controllerConstantsFor (float loudnessExpert) noexcept
{
    // Truncated to a whole mode; values that are not a mode (NaN included)
    // get the middle-of-the-road constants.
    if (loudnessExpert > -1.0f && loudnessExpert < 3.0f)
    {
        switch ((int) loudnessExpert)
        {
            case 0: return { 0.08f, 150.0 };
            case 1: return { 0.028f, 200.0 };
            case 2: return { 0.008f, 500.0 };
            default: break;
        }
    }
    return { 0.03f, 200.0 };
}

// Integer part of counter + |error|, saturating rather than overflowing when
// an error persists for days.
int accumulateLargeError (int counter, float absoluteErrorDb) noexcept
{
    const double sum = (double) counter + (double) absoluteErrorDb;
    return (int) std::min (sum, (double) std::numeric_limits<int>::max());
}
} // namespace

void AiAudioProcesser::updateAutomaticLevel() noexcept
{
    if (samplesSinceLevelUpdate < samplesPerLevelUpdate)
        return;
    samplesSinceLevelUpdate = 0;

    const auto constants = controllerConstantsFor (settings->loudnessExpert);

    if (! (speechActivity.load() > speechPresenceThreshold))
        return;

    float reading = meter.momentaryLoudness;
    if (! std::isfinite (reading))
        reading = unusableReadingLufs;
    measuredLoudness = reading;

    const float errorDb = settings->lufsTarget - reading; // positive: too quiet
    const float absoluteErrorDb = std::abs (errorDb);

    // Errors that stay large and keep their sign build up an extra term that
    // grows ever faster; a change of sign drops it at once.
    if (levelTrend >= 0.0f && errorDb >= 0.0f)
    {
        if (absoluteErrorDb > 3.0f)
            trendCounter = accumulateLargeError (trendCounter, absoluteErrorDb);
        levelTrend = (float) ((double) trendCounter * ((double) levelTrend + 0.3) / constants.trendDivisor);
    }
    else if (levelTrend <= 0.0f && errorDb <= 0.0f)
    {
        if (absoluteErrorDb > 2.0f)
            trendCounter = accumulateLargeError (trendCounter, absoluteErrorDb);
        levelTrend = (float) ((double) trendCounter * ((double) levelTrend - 0.3) / constants.trendDivisor);
    }
    else
    {
        levelTrend = 0.0f;
        trendCounter = 0;
    }

    const float stepDb = std::clamp (errorDb, -maximumErrorStepDb, maximumErrorStepDb)
                       + std::clamp (levelTrend, -maximumTrendStepDb, maximumTrendStepDb);
    const float b = constants.weight;
    const float gainDb = autoLevelGainDb.load();
    autoLevelGainDb = std::clamp (b * (gainDb + stepDb) + (1.0f - b) * gainDb, minimumGainDb, maximumGainDb);
}

void AiAudioProcesser::applyLoudnessGain (float* samples, int count) noexcept
{
    const float targetDb = settings->autoLevel ? autoLevelGainDb.load() : settings->loudnessAmount;
    const float target = std::pow (10.0f, targetDb / 20.0f);

    if (target != appliedLoudnessGain)
    {
        // Linear ramp from the gain the previous block ended with; the last
        // sample stops one step short of the target, the next block starts on it.
        if (count > 0)
        {
            const float start = appliedLoudnessGain;
            const float step = (target - start) / (float) count;
            for (int k = 0; k < count; ++k)
                samples[k] *= start + (float) k * step;
        }
        appliedLoudnessGain = target;
    }
    else if (target == 0.0f)
    {
        std::fill (samples, samples + count, 0.0f);
    }
    else if (target != 1.0f)
    {
        juce::FloatVectorOperations::multiply (samples, target, count);
    }
}
