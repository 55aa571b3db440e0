/*
 * Checks the about window the editor opens when its top-left logo corner is pressed. The tests
 * cover the window's place and size and the overlay shown behind it. They also check the layout of
 * its labels and links, that the logical size holds at 2x UI scale, and that each way of closing
 * the window removes it. The last test shows the window is deleted along with the editor.
 */
#include "EditorFixture.h"
#include "editor/AboutSection.h"

using AboutWindowTest = EditorFixture;

TEST_F (AboutWindowTest, LogoCornerOpensTheWindowCentredAndAGlassVeil)
{
    auto& editor = openEditor();
    // (159, 69) is inside the corner, while (160, 10) and (10, 70) in the next test are not, so
    // the corner covers x below 160 and y below 70.
    pressAt (editor, 159, 69);

    auto* window = editor.getAboutWindow();
    ASSERT_NE (window, nullptr);
    // The bounds are in editor coordinates, because the window is a child of the editor rather
    // than a desktop window.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (230, 95, 200, 160));
    EXPECT_EQ (window->getParentComponent(), &editor);
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), window) << "in front of all";
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_TRUE (editor.getOverlay().isVisible());

    auto* section = dynamic_cast<AboutSection*> (window->getContentComponent());
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->versionLabel.getText(), "Quillmark VoiceBrightener\nVersion: 1.1.7");
    EXPECT_EQ (section->versionLabel.getBounds(), juce::Rectangle<int> (10, 10, 180, 24));
    EXPECT_EQ (section->creditsLabel.getBounds(), juce::Rectangle<int> (10, 46, 180, 60));
    EXPECT_EQ (section->contactLink.getBounds(), juce::Rectangle<int> (15, 118, 180, 12));
    EXPECT_EQ (section->webLink.getBounds(), juce::Rectangle<int> (15, 130, 180, 12));
    // The contact link is a mail link whose text carries the version, accepted either URL-encoded
    // or plain.
    EXPECT_TRUE (section->contactLink.getURL().toString (true).startsWith ("mailto:"));
    EXPECT_TRUE (section->contactLink.getURL().toString (true).contains ("Version%3A%201.1.7")
                 || section->contactLink.getURL().toString (true).contains ("Version:"));

    // The same place at 2x: the logical size does not change.
    pressAt (editor, 10, 10);
    // A second press on the logo closes the window, so the scaled check starts with none open.
    ASSERT_EQ (editor.getAboutWindow(), nullptr);
    // At 2x, the press point (0, 0) and the window bounds stay in logical coordinates, unchanged
    // by the scale.
    editor.applyUiScale (2.0f);
    pressAt (editor, 0, 0);
    ASSERT_NE (editor.getAboutWindow(), nullptr);
    EXPECT_EQ (editor.getAboutWindow()->getBounds(), juce::Rectangle<int> (230, 95, 200, 160));
}

TEST_F (AboutWindowTest, PressesOutsideTheLogoCornerDoNothing)
{
    auto& editor = openEditor();
    pressAt (editor, 160, 10);
    pressAt (editor, 10, 70);
    EXPECT_EQ (editor.getAboutWindow(), nullptr);
    EXPECT_FALSE (editor.getOverlay().isVisible());
}

TEST_F (AboutWindowTest, EveryClosePathRemovesTheWindow)
{
    struct Case
    {
        const char* name;
        std::function<void (VocalixAudioProcessorEditor&)> close;
        bool overlayHidden;
    };

    // Presses on the logo or the overlay, and focus changes in the editor, also hide the overlay;
    // the escape key and the close button leave it visible.
    const Case cases[] = {
        { "second press on the logo", [] (auto& e) { pressAt (e, 20, 20); }, true },
        { "press on the overlay", [] (auto& e) { pressAt (e.getOverlay(), 500, 300); }, true },
        { "editor gains focus", [] (auto& e) { e.focusGained (juce::Component::focusChangedByMouseClick); }, true },
        { "focus moves among the editor's children",
          [] (auto& e) { e.focusOfChildComponentChanged (juce::Component::focusChangedByMouseClick); }, true },
        { "escape key", [] (auto& e) { static_cast<juce::Component*> (e.getAboutWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "close button", [] (auto& e) { e.getAboutWindow()->closeButtonPressed(); }, false },
    };

    auto& editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pressAt (editor, 5, 5);
        ASSERT_NE (editor.getAboutWindow(), nullptr);

        c.close (editor);
        EXPECT_EQ (editor.getAboutWindow(), nullptr);
        EXPECT_EQ (editor.getOverlay().isVisible(), ! c.overlayHidden);
        // The child count goes back to six, so each close path removes the window from the editor.
        EXPECT_EQ (editor.getNumChildComponents(), 6);

        // A window that closed itself leaves the veil until the next press on it.
        pressAt (editor.getOverlay(), 1, 1);
        EXPECT_FALSE (editor.getOverlay().isVisible());
    }
}

TEST_F (AboutWindowTest, EditorClosesWithTheWindowStillOpen)
{
    pressAt (openEditor(), 5, 5);
    // A SafePointer turns null when the component it watches is deleted.
    juce::Component::SafePointer<AboutWindow> window (editor->getAboutWindow());
    ASSERT_NE (window.getComponent(), nullptr);

    // Destroying the editor while the window is open must delete the window too.
    editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);
}
