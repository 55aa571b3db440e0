/*
 * Draws small text switches with the shared tick-box helpers and white text, and sizes them with
 * the same constants they are drawn with.
 */
#include "editor/SlimToggleLF.h"

#include "editor/EditorColours.h"
#include "editor/TickBoxDrawing.h"

namespace
{
// The fields are: at most 12 px text at 0.9 of the height, a box 0.8 of the text, and a 2 px dot
// inset. A 12 px button gets 10.8 px text and an 8.64 px box.
constexpr TickBoxToggleStyle slimStyle { 12.0f, 0.9f, 0.8f, 2.0f };
}

void SlimToggleLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    drawToggleWithTickBox (*this, g, button, slimStyle, EditorColours::white, highlighted, down);
}

void SlimToggleLF::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    fitToggleWidthToText (button, slimStyle.maxFontHeight, slimStyle.fontPerHeight, slimStyle.tickBoxPerFont);
}

void SlimToggleLF::drawTickBox (juce::Graphics& g, juce::Component& component,
                                float x, float y, float w, float h, bool ticked, bool, bool, bool)
{
    drawDotTickBox (g, component, { x, y, w, h }, ticked, slimStyle.dotInset);
}
