#pragma once

#include "editor/SlimToggleLF.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One column of three slim buttons choosing 0, 1 or 2 for an expert parameter;
// exactly one is lit. Re-reads the parameter every 200 ms so host automation
// and restored projects show up.
class ExpertControlsSwitchComponent : public juce::Component, private juce::Timer
{
public:
    ExpertControlsSwitchComponent (const juce::String& option0, const juce::String& option1,
                                   const juce::String& option2, const juce::String& parameterId,
                                   juce::AudioProcessorValueTreeState& parameterTree);
    ~ExpertControlsSwitchComponent() override;

    void updateFromParameter();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ToggleButton& getOptionButton (int index) { return *options[(size_t) index]; }

private:
    void timerCallback() override { updateFromParameter(); }
    void optionClicked (int index);

    static constexpr int numOptions = 3;

    juce::ToggleButton option0Button, option1Button, option2Button;
    std::array<juce::ToggleButton*, numOptions> options { &option0Button, &option1Button, &option2Button };
    juce::String parameterId;
    SlimToggleLF slimLookAndFeel;
    juce::AudioProcessorValueTreeState& parameters;
};
