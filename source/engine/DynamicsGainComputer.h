#pragma once

#include <cmath>

// The parameters and gain state shared by the compressors and the output
// limiter: a static curve on the overshoot in dB with an optional soft knee,
// followed by one-pole smoothing of the gain in dB (attack while the gain
// falls, release while it rises or stays).
struct DynamicsGainComputer
{
    // One-pole coefficient for a time constant. Evaluated in single precision
    // so that sub-sample times round to exactly 1 (the gain follows the curve
    // sample by sample).
    static float smoothingCoefficient (double timeSeconds, double sampleRate) noexcept
    {
        return 1.0f - std::exp (-1.0f / (float) (timeSeconds * sampleRate));
    }

    static float levelDb (float sample) noexcept { return 20.0f * std::log10 (std::abs (sample)); } // -inf for 0

    // 10^(dB / 20); 0 dB, where the gain mostly rests, without the power function.
    static float gainFactor (float db) noexcept { return db == 0.0f ? 1.0f : std::pow (10.0f, db / 20.0f); }

    // Gain in dB (<= 0 for a negative slope) for an overshoot above the threshold.
    float staticGainDb (float overshootDb) const noexcept
    {
        if (overshootDb <= -halfKnee)
            return 0.0f;
        if (overshootDb <= halfKnee) // an empty interval when the knee width is 0
        {
            const float intoKnee = overshootDb + halfKnee;
            return slope * intoKnee * intoKnee / (2.0f * kneeWidth);
        }
        return slope * overshootDb;
    }

    // Moves the smoothed gain one sample towards the target. A non-finite
    // target (an infinite or NaN input sample) is skipped: letting it in would
    // turn gainDb into inf or NaN for good and silence the channel.
    void followTargetGain (float targetDb) noexcept
    {
        const float difference = targetDb - gainDb;
        if (std::isfinite (difference))
            gainDb += difference * (difference < 0.0f ? attackCoeff : releaseCoeff);
    }

    double coefficientRate = 48000.0; // Hz; coefficients are never re-derived for 44.1 kHz
    float kneeWidth = 5.0f;           // dB
    float halfKnee = 2.5f;            // dB
    float thresholdDb = -10.0f;       // dBFS
    float attackTime = 0.001f;        // s
    float releaseTime = 0.03f;        // s
    float slope = 0.0f;               // 1/ratio - 1: 0 none, -0.5 is 2:1, -0.999 is 1000:1
    float makeupDb = 0.0f;            // dB
    float gainDb = 0.0f;              // dB, smoothed gain state
    float attackCoeff = 0.02061784f;  // 1 ms at 48 kHz
    float releaseCoeff = 0.0006942153f; // 30 ms at 48 kHz
    float amount = 1.0f;              // wet proportion 0..1
};
