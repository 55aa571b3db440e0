/*
 * Checks how the editor's control panel shows, hides and enables controls from the automatic and
 * expert switches, and that buttons and sliders follow their parameters in both directions. A
 * four-row table pairs each switch combination with the expected state of the loudness slider, the
 * target selector and the expert selectors, and expectVisibility compares a panel against one row.
 * The tests work through the EditorFixture helpers openEditor, click, automate, value and
 * parameter. The first test sets the switches on a fresh processor before opening each editor,
 * while the others open one editor and change parameters under it.
 */
#include "EditorFixture.h"

namespace
{
struct VisibilityCase
{
    // Input of the case, applied through ParameterIds::autolevelToggle; describe and the tests
    // read it, but expectVisibility does not.
    bool automatic;
    bool expert;
    // Expected results start here: the loudness slider is enabled only in the rows where automatic
    // is off.
    bool loudnessSliderEnabled;
    // Mirrors automatic in every row, so the target selector appears only in automatic mode.
    bool targetSelectorShown;
    // One expectation covers the noise, EQ and dynamics expert selectors, and it equals expert in
    // every row.
    bool moduleExpertSelectorsShown;
    // True only in the last row, so the loudness expert selector needs both switches on.
    bool loudnessExpertSelectorShown;
};

// Every combination of the two switches that drive the panel.
const VisibilityCase visibilityCases[] = {
    { false, false, true, false, false, false },
    { true, false, false, true, false, false },
    { false, true, true, false, true, false },
    { true, true, false, true, true, true },
};

// Uses EXPECT rather than ASSERT for each of the six checks, so one failing row reports every
// control that is wrong.
void expectVisibility (ControlComponent& panel, const VisibilityCase& c)
{
    EXPECT_EQ (panel.loudnessSlider.isEnabled(), c.loudnessSliderEnabled);
    EXPECT_EQ (panel.lufsSelector.isVisible(), c.targetSelectorShown);
    EXPECT_EQ (panel.noiseExpertSelector.isVisible(), c.moduleExpertSelectorsShown);
    EXPECT_EQ (panel.eqExpertSelector.isVisible(), c.moduleExpertSelectorsShown);
    EXPECT_EQ (panel.dynamicsExpertSelector.isVisible(), c.moduleExpertSelectorsShown);
    EXPECT_EQ (panel.loudnessExpertSelector.isVisible(), c.loudnessExpertSelectorShown);
}

// Label for SCOPED_TRACE; row 2, for example, reads "automatic on, expert off", so a failure names
// its combination.
juce::String describe (const VisibilityCase& c)
{
    return juce::String ("automatic ") + (c.automatic ? "on" : "off") + ", expert " + (c.expert ? "on" : "off");
}
} // namespace

using VisibilityRulesTest = EditorFixture;

TEST_F (VisibilityRulesTest, PanelOpenedOnAnySwitchCombinationShowsTheMatchingControls)
{
    for (const auto& c : visibilityCases)
    {
        SCOPED_TRACE (describe (c));
        // A fresh processor for each row, so switch values from the previous row cannot carry
        // over.
        processor = std::make_unique<VocalixAudioProcessor>();
        parameter (ParameterIds::autolevelToggle).setValueNotifyingHost (c.automatic ? 1.0f : 0.0f);
        parameter (ParameterIds::expertToggle).setValueNotifyingHost (c.expert ? 1.0f : 0.0f);

        // The editor opens only after both parameters are set, so this checks the panel's initial
        // state rather than its reaction to a change.
        expectVisibility (openEditor().getControlPanel(), c);
        // Released before the next row replaces the processor.
        editor.reset();
    }
}

TEST_F (VisibilityRulesTest, ClicksAndHostAutomationReachEveryCombination)
{
    auto& panel = openEditor().getControlPanel();
    // Before any change, the defaults must match row 0, where both switches are off.
    expectVisibility (panel, visibilityCases[0]);

    for (const auto& c : visibilityCases)
    {
        SCOPED_TRACE (describe (c));

        // The automatic switch by a click, the expert switch by the host.
        if (panel.automaticSwitch.getToggleState() != c.automatic)
            click (panel.automaticSwitch);
        automate (ParameterIds::expertToggle, c.expert ? 1.0f : 0.0f);

        // A click on the switch must also write the autolevel parameter, as exactly 0 or 1.
        EXPECT_EQ (value (ParameterIds::autolevelToggle), c.automatic ? 1.0f : 0.0f);
        expectVisibility (panel, c);
    }

    // And back from the last combination by host automation alone.
    automate (ParameterIds::autolevelToggle, 0.0f);
    // Leaves the last row, with both switches on, through automation alone, so the panel must also
    // return to row 0 without any click.
    automate (ParameterIds::expertToggle, 0.0f);
    expectVisibility (panel, visibilityCases[0]);
}

TEST_F (VisibilityRulesTest, LeavingExpertModeReturnsAllFourExpertChoicesToTheMiddle)
{
    auto& panel = openEditor().getControlPanel();
    // Enters expert mode so that all four choices can be moved away from the middle value 1.
    automate (ParameterIds::expertToggle, 1.0f);

    // Noise is set by clicking option 0, EQ and compressor go to 2 and loudness to 0 by
    // automation, so no choice is left at 1.
    click (panel.noiseExpertSelector.getOptionButton (0));
    for (auto* id : { ParameterIds::eqExpert, ParameterIds::compExpert })
        automate (id, 2.0f);
    automate (ParameterIds::loudnessExpert, 0.0f);
    // Confirms the click reached the parameter before expert mode is left.
    ASSERT_EQ (value (ParameterIds::noiseExpert), 0.0f);

    click (panel.expertModeSwitch);
    ASSERT_FALSE (panel.expertModeSwitch.getToggleState());

    for (auto* id : { ParameterIds::noiseExpert, ParameterIds::eqExpert,
                      ParameterIds::compExpert, ParameterIds::loudnessExpert })
        EXPECT_EQ (value (id), 1.0f) << id;

    // Back in expert mode, the noise selector lights "medium".
    click (panel.expertModeSwitch);
    // Refreshes the selector from its parameter before its buttons are read.
    panel.noiseExpertSelector.updateFromParameter();
    EXPECT_FALSE (panel.noiseExpertSelector.getOptionButton (0).getToggleState());
    EXPECT_TRUE (panel.noiseExpertSelector.getOptionButton (1).getToggleState());
}

TEST_F (VisibilityRulesTest, EnteringExpertModeKeepsTheExpertChoices)
{
    openEditor();
    // Sets a choice to 2 before expert mode is entered; unlike leaving, entering must not reset
    // it.
    automate (ParameterIds::noiseExpert, 2.0f);
    automate (ParameterIds::expertToggle, 1.0f);
    EXPECT_EQ (value (ParameterIds::noiseExpert), 2.0f);
}

TEST_F (VisibilityRulesTest, LinkSwitchIsShownOnlyWhileTheProcessorRunsPerChannel)
{
    auto& editor = openEditor();
    auto& link = editor.getControlPanel().getLinkSwitch();
    // Hidden while the processor is not running per channel.
    EXPECT_FALSE (link.isVisible());

    processor->processingMode = ProcessingMode::perChannel;
    // Polls for up to 2 s in 50 ms message pumps instead of one fixed wait, so the check ends as
    // soon as the timer has fired.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! link.isVisible() && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (50);
    EXPECT_TRUE (link.isVisible()) << "the 500 ms timer shows the switch";

    processor->processingMode = ProcessingMode::singleEngine;
    // Calls the timer callback directly so the hide is checked at once, without waiting for the
    // timer.
    editor.timerCallback();
    EXPECT_FALSE (link.isVisible());

    // A stereo processor opens its editor with the switch already shown.
    processor->processingMode = ProcessingMode::perChannel;
    // A new editor must show the switch immediately, without waiting for a timer tick.
    EXPECT_TRUE (openEditor().getControlPanel().getLinkSwitch().isVisible());
}

TEST_F (VisibilityRulesTest, ControlsFollowTheirParametersBothWays)
{
    auto& panel = openEditor().getControlPanel();

    struct Binding { const char* id; juce::Button* button; };
    const Binding bindings[] = {
        { ParameterIds::denoisingToggle, &panel.noisePowerSwitch },
        { ParameterIds::eqToggle, &panel.eqPowerSwitch },
        { ParameterIds::compressorToggle, &panel.dynamicsPowerSwitch },
        { ParameterIds::loudnessToggle, &panel.loudnessPowerSwitch },
        { ParameterIds::linkChannels, &panel.linkSwitch },
        { ParameterIds::bypass, &editor->getPowerButton() },
    };

    for (const auto& b : bindings)
    {
        SCOPED_TRACE (b.id);
        // Each check is relative to the parameter's current value, so the loop does not depend on
        // any default.
        const bool initial = value (b.id) != 0.0f;
        EXPECT_EQ (b.button->getToggleState(), initial);

        // Automation flips the parameter, and the button must follow.
        automate (b.id, initial ? 0.0f : 1.0f);
        EXPECT_EQ (b.button->getToggleState(), ! initial);

        // The click flips it back, so the parameter must return to its initial value as exactly 1
        // or 0.
        click (*b.button);
        EXPECT_EQ (value (b.id), initial ? 1.0f : 0.0f);
    }

    struct SliderBinding { const char* id; juce::Slider* slider; float hostValue; };
    const SliderBinding sliders[] = {
        { ParameterIds::denoisingAmount, &panel.noiseSlider, 70.0f },
        { ParameterIds::eqAmount, &panel.eqSlider, 12.5f },
        { ParameterIds::compressorAmount, &panel.dynamicsSlider, 99.9f },
        { ParameterIds::loudnessAmount, &panel.loudnessSlider, -12.0f },
    };

    for (const auto& s : sliders)
    {
        SCOPED_TRACE (s.id);
        automate (s.id, s.hostValue);
        EXPECT_NEAR (s.slider->getValue(), s.hostValue, 1e-4);

        // A synchronous notification makes the slider write its parameter before the check below.
        s.slider->setValue (s.hostValue / 2.0, juce::sendNotificationSync);
        // The 0.051 tolerance, against 1e-4 in the host-to-slider direction, leaves room for
        // rounding when the slider writes its parameter; half of 99.9, for example, is 49.95.
        EXPECT_NEAR (value (s.id), s.hostValue / 2.0f, 0.051f);
    }
}
