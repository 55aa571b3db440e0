#pragma once

#include "editor/ExpertControlsSwitchComponent.h"
#include "editor/ExpertToggleLF.h"
#include "editor/LufsSwitchComponent.h"
#include "editor/QuillmarkMakeUpSliderLF.h"
#include "editor/SlimToggleLF.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The control panel: four module columns ("Noise Reduction", "Automatic EQ",
// "Dynamic Reduction", "Loudness Boost") with the "Expert Mode" switch above.
// Every control is bound to a parameter; the panel itself only decides what
// is visible or enabled, and puts the expert choices back to their middle
// value when expert mode is switched off.
class ControlComponent : public juce::Component
{
public:
    static constexpr int panelWidth = 630;
    static constexpr int panelHeight = 269;

    explicit ControlComponent (juce::AudioProcessorValueTreeState& parameterTree);
    ~ControlComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor shows this only while the processor runs per channel.
    juce::ToggleButton& getLinkSwitch() noexcept { return linkSwitch; }

private:
    // Declared first so they outlive the controls that draw with them.
    SlimToggleLF slimToggleLookAndFeel;
    ExpertToggleLF expertToggleLookAndFeel;
    QuillmarkMakeUpSliderLF sliderLookAndFeel;

    juce::AudioProcessorValueTreeState& parameters;

public:
    // The controls are reachable so the editor's owner (and tests) can see
    // what the user sees; all state lives in the parameters.
    juce::Label noiseTitle, dynamicsTitle, eqTitle, loudnessTitle;
    juce::ToggleButton noisePowerSwitch, dynamicsPowerSwitch, loudnessPowerSwitch, eqPowerSwitch;
    juce::ToggleButton automaticSwitch, expertModeSwitch, linkSwitch;
    juce::Slider loudnessSlider, dynamicsSlider, noiseSlider, eqSlider;
    LufsSwitchComponent lufsSelector;
    juce::ImageComponent noiseIcon, eqIcon, dynamicsIcon, loudnessIcon;
    ExpertControlsSwitchComponent noiseExpertSelector, eqExpertSelector, dynamicsExpertSelector, loudnessExpertSelector;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void onAutomaticChanged();
    void onExpertModeChanged();

    std::unique_ptr<SliderAttachment> noiseAmountAttachment, eqAmountAttachment,
        loudnessAmountAttachment, compressorAmountAttachment;
    std::unique_ptr<ButtonAttachment> noiseToggleAttachment, eqToggleAttachment, compressorToggleAttachment,
        loudnessToggleAttachment, autolevelAttachment, linkAttachment, expertAttachment;
};
