/*
 * Keeps four slim buttons under a "LUFS" heading in step with the loudness-target parameter. A
 * click writes the button's index. Both that path and a 200 ms timer re-read the parameter and
 * light only the matching button, so host or preset changes appear within one tick.
 */
#include "editor/LufsSwitchComponent.h"

#include "editor/SelectorButtons.h"
#include "processor/ParameterIds.h"

LufsSwitchComponent::LufsSwitchComponent (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
{
    startTimer (200);

    for (auto* button : targets)
        addAndMakeVisible (*button);

    addAndMakeVisible (heading);

    // The same texts in mono and stereo; the processor maps the choice to the
    // per-channel target itself.
    const juce::StringArray texts { "-14", "-16", "-23", "-27" };

    for (int i = 0; i < numTargets; ++i)
    {
        auto& button = *targets[(size_t) i];
        button.setButtonText (texts[i]);
        button.setLookAndFeel (&slimLookAndFeel);
        button.onClick = [this, i] { targetClicked (i); };
    }

    heading.setFont (juce::Font (12.0f));
    heading.setJustificationType (juce::Justification::centred);
    heading.setText ("LUFS", juce::dontSendNotification);

    updateFromParameter();
    setOpaque (true);
}

LufsSwitchComponent::~LufsSwitchComponent()
{
    stopTimer();

    for (auto* button : targets)
        button->setLookAndFeel (nullptr);
}

void LufsSwitchComponent::targetClicked (int index)
{
    parameters.getParameterAsValue (ParameterIds::lufsTarget).setValue (index);
    updateFromParameter();
}

void LufsSwitchComponent::updateFromParameter()
{
    // A stored value outside 0..3 leaves the lighting as it was, because the helper ignores it.
    lightOnlySelected (targets, (int) parameters.getParameterAsValue (ParameterIds::lufsTarget).getValue());
    repaint();
}

void LufsSwitchComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void LufsSwitchComponent::resized()
{
    auto area = getLocalBounds();
    // The layout is a 10 px heading, a 4 px gap, then four 12 px buttons with 2 px between them:
    // 10 + 4 + 4 × 12 + 3 × 2 = 68 px in all.
    heading.setBounds (area.removeFromTop (10));
    area.removeFromTop (4);

    for (size_t i = 0; i < targets.size(); ++i)
    {
        if (i > 0)
            area.removeFromTop (2);

        targets[i]->setBounds (area.removeFromTop (12));
    }
}
