/*
 * Checks how the editor stores and restores its UI scale. A click on the scale button toggles the
 * global Desktop scale between 1 and 2, and the choice is written to the settings file in the
 * temporary home when the editor is destroyed. Stored values are matched exactly, and any value
 * other than "1x" or "2x" is neither applied nor overwritten.
 */
#include "EditorFixture.h"

using UiScaleSettingsTest = EditorFixture;

TEST_F (UiScaleSettingsTest, FirstRunLeavesTheScaleAloneAndWritesNothing)
{
    auto& editor = openEditor();
    EXPECT_FALSE (editor.getScaleButton().getToggleState());
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    // this-> is needed because the local reference named editor hides the fixture member.
    this->editor.reset();
    // Without a click there is nothing to store, so no file may appear.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (UiScaleSettingsTest, ScaleButtonStoresTheChoiceForTheNextEditor)
{
    auto& editor = openEditor();
    click (editor.getScaleButton());

    EXPECT_TRUE (editor.getScaleButton().getToggleState());
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    EXPECT_EQ (editor.getWidth(), 660) << "the logical size stays; the global factor doubles it on screen";

    this->editor.reset();  // saves the settings file
    ASSERT_TRUE (settingsFile().existsAsFile());
    // PropertiesFile stores XML: a PROPERTIES root with one child per key carrying name and val
    // attributes.
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* entry = xml->getChildByAttribute ("name", "ui_scaling");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getStringAttribute ("val"), "2x");

    // A later run starts at 1x and reads the stored 2x.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    // Same processor, new editor; only the settings file can carry the 2x choice.
    auto& next = openEditor();
    EXPECT_TRUE (next.getScaleButton().getToggleState());
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);

    // Clicking again goes back to 1x and stores it.
    click (next.getScaleButton());
    EXPECT_FALSE (next.getScaleButton().getToggleState());
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    this->editor.reset();
    EXPECT_EQ (juce::PropertiesFile (EditorSettings::fileOptions()).getValue ("ui_scaling"), "1x");
}

TEST_F (UiScaleSettingsTest, StoredValuesAreReadExactly)
{
    struct Case { const char* stored; bool applied; float scale; bool buttonOn; };
    const Case cases[] = {
        { "1x", true, 1.0f, false },
        { "2x", true, 2.0f, true },
        { "3x", false, 1.5f, false },
        { "2X", false, 1.5f, false },
        { "", false, 1.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        writeStoredScale (c.stored);

        // A factor the editor never sets shows whether it applied anything.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);
        auto& editor = openEditor();

        EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
        EXPECT_EQ (editor.getScaleButton().getToggleState(), c.buttonOn);
        this->editor.reset();
        // Read back through the editor's own options, so this checks the same file the editor
        // wrote.
        EXPECT_EQ (juce::PropertiesFile (EditorSettings::fileOptions()).getValue ("ui_scaling"), c.stored)
            << "an ignored value stays as it was";
    }
}
