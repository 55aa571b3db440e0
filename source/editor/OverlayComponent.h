#pragma once

#include "editor/AboutWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A translucent white veil over the editor while the about window is open;
// a press anywhere on it closes the window.
class OverlayComponent : public juce::Component
{
public:
    explicit OverlayComponent (juce::Component::SafePointer<AboutWindow>& aboutWindowPointer);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::Component::SafePointer<AboutWindow>& aboutWindow;
};
