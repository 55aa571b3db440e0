/*
 * Declares the loudness-target selector. It owns its heading, four buttons and their shared
 * look-and-feel, and holds the parameter tree by reference, so the tree must outlive it.
 */
#pragma once

#include "editor/SlimToggleLF.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The loudness-target selector under the "LUFS" heading: four slim buttons
// for "lufs_target" 0..3, exactly one lit. Re-reads the parameter every 200 ms.
class LufsSwitchComponent : public juce::Component, private juce::Timer
{
public:
    explicit LufsSwitchComponent (juce::AudioProcessorValueTreeState& parameterTree);
    ~LufsSwitchComponent() override;

    void updateFromParameter();

    void paint (juce::Graphics&) override;
    void resized() override;

    // There is no range check, so index must be 0..3.
    juce::ToggleButton& getTargetButton (int index) { return *targets[(size_t) index]; }
    juce::Label& getHeading() noexcept { return heading; }

private:
    void timerCallback() override { updateFromParameter(); }
    void targetClicked (int index);

    static constexpr int numTargets = 4;

    juce::Label heading;
    juce::ToggleButton target0Button, target1Button, target2Button, target3Button;
    // The button order is fixed; a button's position in this array is the value its click writes
    // to the parameter.
    std::array<juce::ToggleButton*, numTargets> targets { &target0Button, &target1Button, &target2Button, &target3Button };
    SlimToggleLF slimLookAndFeel;
    juce::AudioProcessorValueTreeState& parameters;
};
