/*
 * Keeps three slim toggle buttons in step with one choice parameter. A click writes the button's
 * index into the parameter tree. Both the click path and a 200 ms timer re-read the parameter and
 * light only the matching button, so outside changes appear within one tick. The buttons stack 12
 * px high with 2 px gaps.
 */
#include "editor/ExpertControlsSwitchComponent.h"

#include "editor/SelectorButtons.h"

ExpertControlsSwitchComponent::ExpertControlsSwitchComponent (const juce::String& option0, const juce::String& option1,
                                                              const juce::String& option2, const juce::String& id,
                                                              juce::AudioProcessorValueTreeState& parameterTree)
    : parameterId (id), parameters (parameterTree)
{
    startTimer (200);

    const juce::StringArray texts { option0, option1, option2 };

    for (auto* button : options)
        addAndMakeVisible (*button);

    for (int i = 0; i < numOptions; ++i)
    {
        // The array points at the three member buttons in order, so position i is also the value a
        // click on that button writes.
        auto& button = *options[(size_t) i];
        button.setButtonText (texts[i]);
        button.setLookAndFeel (&slimLookAndFeel);
        button.onClick = [this, i] { optionClicked (i); };
    }

    updateFromParameter();
    setOpaque (true);
}

ExpertControlsSwitchComponent::~ExpertControlsSwitchComponent()
{
    stopTimer();

    // slimLookAndFeel is declared after the buttons and so is destroyed before them; clearing it
    // here keeps the buttons from pointing at it.
    for (auto* button : options)
        button->setLookAndFeel (nullptr);
}

void ExpertControlsSwitchComponent::optionClicked (int index)
{
    parameters.getParameterAsValue (parameterId).setValue (index);
    updateFromParameter();
}

void ExpertControlsSwitchComponent::updateFromParameter()
{
    lightOnlySelected (options, (int) parameters.getParameterAsValue (parameterId).getValue());
    repaint();
}

void ExpertControlsSwitchComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ExpertControlsSwitchComponent::resized()
{
    auto area = getLocalBounds();
    option0Button.setBounds (area.removeFromTop (12));
    area.removeFromTop (2);
    option1Button.setBounds (area.removeFromTop (12));
    area.removeFromTop (2);
    option2Button.setBounds (area.removeFromTop (12));
}
