/*
 * A toggle button that installs its own look-and-feel. That look-and-feel paints one of two
 * drawables across the whole button according to the toggle state, dimmed slightly on hover and
 * more when pressed. Because the look-and-feel is a member, the destructor detaches it before it
 * is destroyed.
 */
#include "editor/ToggleDrawableButton.h"

ToggleDrawableButton::ToggleDrawableButton()
{
    setLookAndFeel (&drawableLookAndFeel);
}

ToggleDrawableButton::~ToggleDrawableButton()
{
    setLookAndFeel (nullptr);
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                     bool highlighted, bool down)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                 button.getToggleState(), button.isEnabled(), highlighted, down);
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawTickBox (juce::Graphics& g, juce::Component&,
                                                                float x, float y, float w, float h,
                                                                bool ticked, bool, bool mouseOver, bool pressed)
{
    auto* image = ticked ? onImage.get() : offImage.get();

    // If there is no drawable for the current state, nothing is drawn.
    if (image == nullptr)
        return;

    const auto opacity = pressed ? 0.8f : (mouseOver ? 0.9f : 1.0f);
    image->drawWithin (g, { x, y, w, h }, juce::RectanglePlacement::centred, opacity);
}
