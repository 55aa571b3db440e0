/*
 * Paints a translucent veil; any press on it deletes the about window through the shared pointer
 * and hides the veil.
 */
#include "editor/OverlayComponent.h"

OverlayComponent::OverlayComponent (juce::Component::SafePointer<AboutWindow>& aboutWindowPointer)
    : aboutWindow (aboutWindowPointer)
{
}

void OverlayComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x33ffffff));
}

void OverlayComponent::mouseDown (const juce::MouseEvent&)
{
    delete aboutWindow.getComponent();
    setVisible (false);
}
