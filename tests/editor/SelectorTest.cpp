/*
 * Checks the option selectors against the parameters they drive: default lighting, clicks that
 * write a choice index into the parameter tree, host automation that moves the lit button, and a
 * value beyond the buttons being ignored. litButton reduces a group's toggle states to one index,
 * so each assertion also checks that at most one button is lit.
 */
#include "EditorFixture.h"

namespace
{
int litButton (const std::vector<juce::ToggleButton*>& buttons)
{
    // Returns −1 when none is lit, −2 when more than one is, otherwise the lit index.
    int lit = -1;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i]->getToggleState())
        {
            if (lit >= 0)
                return -2;  // more than one lit
            lit = (int) i;
        }
    }
    return lit;
}

std::vector<juce::ToggleButton*> buttonsOf (ExpertControlsSwitchComponent& selector)
{
    // Expert selectors have three options; the lufs selector has four targets.
    return { &selector.getOptionButton (0), &selector.getOptionButton (1), &selector.getOptionButton (2) };
}

std::vector<juce::ToggleButton*> buttonsOf (LufsSwitchComponent& selector)
{
    return { &selector.getTargetButton (0), &selector.getTargetButton (1),
             &selector.getTargetButton (2), &selector.getTargetButton (3) };
}
} // namespace

using SelectorTest = EditorFixture;

TEST_F (SelectorTest, FreshSelectorsShowTheDefaults)
{
    auto& panel = openEditor().getControlPanel();

    struct Case { ExpertControlsSwitchComponent* selector; juce::StringArray texts; };
    const Case cases[] = {
        { &panel.noiseExpertSelector, { "strong", "medium", "subtle" } },
        { &panel.eqExpertSelector, { "bright", "neutral", "mellow" } },
        { &panel.dynamicsExpertSelector, { "strong", "medium", "soft" } },
        { &panel.loudnessExpertSelector, { "fast", "medium", "slow" } },
    };

    for (const auto& c : cases)
    {
        const auto buttons = buttonsOf (*c.selector);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (buttons[i]->getButtonText(), c.texts[(int) i]);
        // Every expert selector starts on its middle option, index 1.
        EXPECT_EQ (litButton (buttons), 1) << c.texts[1];
    }

    // Index 2 is the third target, "-23" in the layout test's text order.
    EXPECT_EQ (litButton (buttonsOf (panel.lufsSelector)), 2) << "-23 by default";
    EXPECT_EQ (panel.lufsSelector.getHeading().getText(), "LUFS");
}

TEST_F (SelectorTest, ClickingAnOptionSetsItsParameterAndLightsOnlyIt)
{
    auto& selector = openEditor().getControlPanel().noiseExpertSelector;
    const auto buttons = buttonsOf (selector);

    click (*buttons[2]);
    // The tree holds the plain choice index, 2.0 for the third button.
    EXPECT_EQ (value (ParameterIds::noiseExpert), 2.0f);
    EXPECT_EQ (litButton (buttons), 2);

    // A second click on the lit option keeps it lit.
    click (*buttons[2]);
    EXPECT_EQ (value (ParameterIds::noiseExpert), 2.0f);
    EXPECT_EQ (litButton (buttons), 2);

    click (*buttons[0]);
    EXPECT_EQ (value (ParameterIds::noiseExpert), 0.0f);
    EXPECT_EQ (litButton (buttons), 0);
}

TEST_F (SelectorTest, EachSelectorDrivesItsOwnParameter)
{
    auto& panel = openEditor().getControlPanel();

    struct Case { ExpertControlsSwitchComponent* selector; const char* id; };
    for (const auto& c : { Case { &panel.noiseExpertSelector, ParameterIds::noiseExpert },
                           Case { &panel.eqExpertSelector, ParameterIds::eqExpert },
                           Case { &panel.dynamicsExpertSelector, ParameterIds::compExpert },
                           Case { &panel.loudnessExpertSelector, ParameterIds::loudnessExpert } })
    {
        // Each selector starts on index 1, so reading 0 proves the click reached that selector's
        // own parameter.
        click (c.selector->getOptionButton (0));
        EXPECT_EQ (value (c.id), 0.0f) << c.id;
    }

    click (panel.lufsSelector.getTargetButton (3));
    EXPECT_EQ (value (ParameterIds::lufsTarget), 3.0f);
    EXPECT_EQ (litButton (buttonsOf (panel.lufsSelector)), 3);
}

TEST_F (SelectorTest, HostAutomationMovesTheLitTargetWithinATimerTick)
{
    auto& lufs = openEditor().getControlPanel().lufsSelector;
    const auto buttons = buttonsOf (lufs);

    // Moving to 0 and waiting 300 ms fixes a known starting point before the real move.
    automate (ParameterIds::lufsTarget, 0.0f);
    pumpMessages (300);
    ASSERT_EQ (litButton (buttons), 0);

    automate (ParameterIds::lufsTarget, 3.0f);
    // Polls for up to 2 s in 50 ms slices instead of assuming a fixed delay for the update.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (litButton (buttons) != 3 && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (50);
    EXPECT_EQ (litButton (buttons), 3);
}

TEST_F (SelectorTest, ValueOutsideTheChoicesLeavesTheLightingAlone)
{
    openEditor();
    auto& tree = processor->getParameterTree();
    // A standalone three-button selector bound to the four-target lufs parameter; its default
    // index 2 lights the third button.
    ExpertControlsSwitchComponent selector ("a", "b", "c", ParameterIds::lufsTarget, tree);
    const auto buttons = buttonsOf (selector);
    ASSERT_EQ (litButton (buttons), 2);

    automate (ParameterIds::lufsTarget, 3.0f);  // valid for the parameter, not for three buttons
    // Called directly rather than waiting for a timer; index 3 has no button, so the lighting must
    // stay at 2.
    selector.updateFromParameter();
    EXPECT_EQ (litButton (buttons), 2);
}
