#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small "About" panel shown inside the editor (never on the desktop).
// It deletes itself when closed, which empties the editor's pointer to it.
class AboutWindow : public juce::DialogWindow
{
public:
    AboutWindow();

    void focusLost (FocusChangeType) override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    // True while the keyboard focus is on this window or inside it.
    bool holdsFocusedComponent() const;

private:
    void deleteSelfSoon();
};
