#include "engine/OutputLimiter.h"

OutputLimiter::OutputLimiter() noexcept
{
    kneeWidth = 0.0f;
    halfKnee = 0.0f;
    thresholdDb = -3.0f;
    attackTime = 0.001f;
    releaseTime = 0.01f;
    slope = -0.995f; // 200:1
    attackCoeff = 0.02061784f;  // 1 ms at 48 kHz
    releaseCoeff = 0.002081156f; // 10 ms at 48 kHz
}

void OutputLimiter::process (float* samples, int count, bool bypass) noexcept
{
    const float makeupGain = std::pow (10.0f, makeupDb / 20.0f); // exactly 1 for 0 dB

    // A level below the start of the knee (at most the threshold) is never
    // held and gives no gain reduction, whatever its exact value; so samples
    // under it by a margin (0.009 dB, far above the rounding of the level in
    // dB) skip the logarithm and enter as -inf, the level of silence. The
    // output is the same.
    const float quietBelow = 0.999f * std::pow (10.0f, (thresholdDb - halfKnee) / 20.0f);

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float level = std::abs (x) < quietBelow ? -std::numeric_limits<float>::infinity() : levelDb (x);

        // Above the threshold every new maximum is held for itself and the
        // next 48 samples; below it the held level just follows the signal.
        if (level > heldLevelDb && heldLevelDb > thresholdDb)
        {
            heldLevelDb = level;
            holdCounter = peakHoldSamples;
        }
        else
        {
            holdCounter = holdCounter > 0 ? holdCounter - 1 : 0;
            if (holdCounter == 0)
                heldLevelDb = level;
        }

        delayLine[(size_t) writeIndex] = x;
        writeIndex = writeIndex + 1 == delayLength ? 0 : writeIndex + 1;
        const float delayed = delayLine[(size_t) writeIndex];

        followTargetGain (staticGainDb (heldLevelDb - thresholdDb));

        samples[i] = bypass ? delayed * makeupGain
                            : delayed * gainFactor (gainDb + makeupDb);
    }
}

void OutputLimiter::reset() noexcept
{
    delayLine.fill (0.0f);
    writeIndex = 0;
    heldLevelDb = -std::numeric_limits<float>::infinity();
}
