/*
 * Draws the UI-size toggle entirely through its own tick-box routine. That routine ignores the
 * given position and height and paints into a fixed 13 px strip at the button's top-left. The
 * toggle state chooses between the 1x and 2x texts, and a disabled button draws at half opacity.
 */
#include "editor/ScaleButtonLF.h"

#include "editor/EditorColours.h"

void ScaleButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                 button.getToggleState(), button.isEnabled(), highlighted, down);
}

void ScaleButtonLF::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float w, float,
                                 bool ticked, bool, bool mouseOver, bool)
{
    // The sign glyphs are larger than the strip and may hang below it.
    const juce::Rectangle<int> strip (0, 0, (int) w, 13);

    // Only hover is checked; the pressed flag is ignored.
    if (mouseOver)
    {
        g.setColour (EditorColours::black);
        g.fillRect (strip);
        g.setColour (EditorColours::cyan);
        g.setFont (13.0f);
        g.drawText (ticked ? "switch to 1x UI size" : "switch to 2x UI size", strip, juce::Justification::left, true);
    }
    else
    {
        g.setColour (EditorColours::white);
        g.setFont (23.0f);
        g.drawText (ticked ? "-" : "+", strip, juce::Justification::left, true);
    }
}
