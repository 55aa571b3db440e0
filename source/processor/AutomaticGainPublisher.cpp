/*
 * Hands a gain value from the audio thread to a host parameter. publish stores the value and
 * raises a flag. flush, run by a 30 Hz timer or called directly, clears the flag and applies the
 * latest value.
 */
#include "processor/AutomaticGainPublisher.h"

AutomaticGainPublisher::AutomaticGainPublisher (juce::RangedAudioParameter& loudnessAmountParameter)
    : parameter (loudnessAmountParameter)
{
    // ~30 Hz is as often as a meter-like control needs to move.
    startTimerHz (30);
}

AutomaticGainPublisher::~AutomaticGainPublisher()
{
    stopTimer();
}

void AutomaticGainPublisher::publish (float gainDb) noexcept
{
    pendingGainDb.store (gainDb, std::memory_order_relaxed);
    // The release after the value store pairs with flush's acquire, so a flush that sees the flag
    // also sees the value.
    pending.store (true, std::memory_order_release);
}

bool AutomaticGainPublisher::flush()
{
    if (! pending.exchange (false, std::memory_order_acquire))
        return false;

    const float gainDb = pendingGainDb.load (std::memory_order_relaxed);
    const float normalised = parameter.convertTo0to1 (gainDb); // clamps to the parameter's range
    // An unchanged value skips the gesture, so the host sees no parameter writes while the gain
    // stays put.
    if (normalised != parameter.getValue())
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }
    return true;
}
