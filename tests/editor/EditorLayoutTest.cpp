/*
 * Pins the editor's layout to exact pixel rectangles by comparing child bounds, z-order, texts and
 * slider settings against literal tables. Bounds are relative to each component's parent, so panel
 * children are checked in panel coordinates. Layout changes that depend on parameters are driven
 * through host automation, the same path a host would use.
 */
#include "EditorFixture.h"

namespace
{
// One expected rectangle, with a name to identify the row in failure output.
struct Placement
{
    const char* name;
    juce::Component* component;
    juce::Rectangle<int> expected;
};

void expectPlacements (const std::vector<Placement>& table)
{
    // EXPECT rather than ASSERT, so every misplaced component is reported in one run.
    for (const auto& row : table)
        EXPECT_EQ (row.component->getBounds(), row.expected) << row.name;
}
} // namespace

using EditorLayoutTest = EditorFixture;

TEST_F (EditorLayoutTest, EditorChildrenFollowTheLayoutTable)
{
    auto& editor = openEditor();
    // The logical size; SetUp's reset of the global scale keeps it independent of earlier tests.
    EXPECT_EQ (editor.getWidth(), 660);
    EXPECT_EQ (editor.getHeight(), 350);

    expectPlacements ({
        { "title", &editor.getTitle(), { 55, 37, 180, 22 } },
        { "caption", &editor.getBypassCaption(), { 601, 20, 58, 14 } },
        { "power", &editor.getPowerButton(), { 619, 36, 24, 24 } },
        { "panel", &editor.getControlPanel(), { 15, 71, 630, 269 } },
        { "overlay", &editor.getOverlay(), { 0, 0, 660, 350 } },
        { "scale", &editor.getScaleButton(), { 2, 0, 100, 13 } },
    });

    // Back to front; the overlay covers everything while it is shown.
    const std::vector<juce::Component*> expectedOrder { &editor.getTitle(), &editor.getPowerButton(),
                                                        &editor.getBypassCaption(), &editor.getControlPanel(),
                                                        &editor.getScaleButton(), &editor.getOverlay() };
    // ASSERT stops the test before the loop could index past the end of expectedOrder.
    ASSERT_EQ (editor.getNumChildComponents(), (int) expectedOrder.size());
    // Child index 0 is the backmost component, so this checks painting order from back to front.
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
        EXPECT_EQ (editor.getChildComponent (i), expectedOrder[(size_t) i]) << i;

    EXPECT_EQ (editor.getTitle().getText(), "VoiceBrightener");
    EXPECT_EQ (editor.getBypassCaption().getText(), "Bypass");
    EXPECT_FLOAT_EQ (editor.getTitle().getFont().getHeight(), 23.0f);
    // Though topmost and full size, the overlay starts hidden and covers nothing.
    EXPECT_FALSE (editor.getOverlay().isVisible());
}

TEST_F (EditorLayoutTest, PanelColumnsFollowTheLayoutTable)
{
    // The panel sits at (15, 71) in the editor; every rectangle below is relative to it.
    auto& panel = openEditor().getControlPanel();

    // Four columns 157 wide start at x = 0, 157, 314 and 471, ending at 628 inside the 630-wide
    // panel.
    expectPlacements ({
        { "noise title", &panel.noiseTitle, { 0, 17, 157, 18 } },
        { "eq title", &panel.eqTitle, { 157, 17, 157, 18 } },
        { "dynamics title", &panel.dynamicsTitle, { 314, 17, 157, 18 } },
        { "loudness title", &panel.loudnessTitle, { 471, 17, 157, 18 } },
        { "link", &panel.linkSwitch, { 41, 35, 74, 13 } },
        { "automatic", &panel.automaticSwitch, { 516, 35, 66, 13 } },
        { "noise slider", &panel.noiseSlider, { 0, 48, 157, 190 } },
        { "eq slider", &panel.eqSlider, { 157, 46, 157, 190 } },
        { "dynamics slider", &panel.dynamicsSlider, { 314, 46, 157, 190 } },
        { "loudness slider", &panel.loudnessSlider, { 471, 48, 157, 190 } },
        { "noise power", &panel.noisePowerSwitch, { 68, 238, 21, 31 } },
        { "eq power", &panel.eqPowerSwitch, { 225, 236, 21, 33 } },
        { "dynamics power", &panel.dynamicsPowerSwitch, { 382, 236, 21, 33 } },
        { "loudness power", &panel.loudnessPowerSwitch, { 539, 238, 21, 31 } },
        { "noise icon", &panel.noiseIcon, { 19, 17, 43, 252 } },
        { "eq icon", &panel.eqIcon, { 176, 17, 43, 252 } },
        { "dynamics icon", &panel.dynamicsIcon, { 333, 17, 43, 252 } },
        { "loudness icon", &panel.loudnessIcon, { 490, 17, 43, 252 } },
        { "noise expert", &panel.noiseExpertSelector, { 88, 62, 64, 50 } },
        { "eq expert", &panel.eqExpertSelector, { 245, 62, 64, 50 } },
        { "dynamics expert", &panel.dynamicsExpertSelector, { 402, 62, 64, 50 } },
        { "expert mode", &panel.expertModeSwitch, { 270, 0, 90, 14 } },
        { "lufs selector", &panel.lufsSelector, { 561, 90, 36, 75 } },
    });

    EXPECT_EQ (panel.noiseTitle.getText(), "Noise Reduction");
    EXPECT_EQ (panel.eqTitle.getText(), "Automatic EQ");
    EXPECT_EQ (panel.dynamicsTitle.getText(), "Dynamic Reduction");
    EXPECT_EQ (panel.loudnessTitle.getText(), "Loudness Boost");
    EXPECT_EQ (panel.linkSwitch.getButtonText(), "link left+right");
    EXPECT_EQ (panel.automaticSwitch.getButtonText(), "automatic");
}

TEST_F (EditorLayoutTest, ExpertModeMovesTheTargetSelectorAndPlacesTheLoudnessExpertSelector)
{
    openEditor();
    auto& panel = editor->getControlPanel();

    // Both toggles are on before the check. The lufs selector then moves down 22 px (y 90 to 112)
    // and loses 5 px of height (75 to 70) to make room.
    automate (ParameterIds::expertToggle, 1.0f);
    automate (ParameterIds::autolevelToggle, 1.0f);

    EXPECT_EQ (panel.loudnessExpertSelector.getBounds(), juce::Rectangle<int> (559, 62, 64, 40));
    EXPECT_EQ (panel.lufsSelector.getBounds(), juce::Rectangle<int> (561, 112, 36, 70));

    // Turning only expert mode off restores the original lufs bounds while autolevel stays on.
    automate (ParameterIds::expertToggle, 0.0f);
    EXPECT_EQ (panel.lufsSelector.getBounds(), juce::Rectangle<int> (561, 90, 36, 75));
}

TEST_F (EditorLayoutTest, SelectorsCutTheirButtonsFromTheTop)
{
    auto& panel = openEditor().getControlPanel();
    auto& noise = panel.noiseExpertSelector;

    // Option buttons are 12 px high on a 14 px pitch, y = 0, 14, 28; the last ends at 40 inside
    // the 50 px selector.
    EXPECT_EQ (noise.getOptionButton (0).getBounds(), juce::Rectangle<int> (0, 0, 64, 12));
    EXPECT_EQ (noise.getOptionButton (1).getBounds(), juce::Rectangle<int> (0, 14, 64, 12));
    EXPECT_EQ (noise.getOptionButton (2).getBounds(), juce::Rectangle<int> (0, 28, 64, 12));

    auto& lufs = panel.lufsSelector;
    // A 10 px heading, then target k at y = 14 + 14k: 14, 28, 42, 56; the last ends at 68 inside
    // the 75 px selector.
    EXPECT_EQ (lufs.getHeading().getBounds(), juce::Rectangle<int> (0, 0, 36, 10));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (lufs.getTargetButton (k).getBounds(), juce::Rectangle<int> (0, 14 + 14 * k, 36, 12)) << k;

    // Button index order matches the target texts, which the selector tests rely on when reading
    // lufsTarget as 0..3.
    const juce::StringArray expectedTexts { "-14", "-16", "-23", "-27" };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (lufs.getTargetButton (k).getButtonText(), expectedTexts[k]);
}

TEST_F (EditorLayoutTest, SlidersShowTheParameterTextWithTheirSuffix)
{
    openEditor();
    auto& panel = editor->getControlPanel();

    // The automated value must show with one decimal and the suffix attached, with no space.
    automate (ParameterIds::loudnessAmount, -3.5f);
    EXPECT_EQ (panel.loudnessSlider.getTextFromValue (panel.loudnessSlider.getValue()), "-3.5dB");
    // Untouched since the editor opened, the noise slider shows its default value as 25.0%.
    EXPECT_EQ (panel.noiseSlider.getTextFromValue (panel.noiseSlider.getValue()), "25.0%");
    EXPECT_EQ (panel.noiseSlider.getTextBoxWidth(), 65);
    EXPECT_EQ (panel.noiseSlider.getTextBoxHeight(), 13);
    // The value box is display only; values change through the slider itself.
    EXPECT_TRUE (panel.noiseSlider.isTextBoxEditable() == false);
    EXPECT_EQ (panel.noiseSlider.getSliderStyle(), juce::Slider::LinearVertical);
}
