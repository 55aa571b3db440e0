/*
 * Draws a toggle button as two words split at half its width, "Normal" on the left and "Expert" on
 * the right. The toggle state picks which word counts as chosen, and the helper gives each word
 * its colour, with hover changing both.
 */
#include "editor/ExpertToggleLF.h"

#include "editor/EditorColours.h"

namespace
{
// The chosen word is cyan, the other light grey; hovering darkens the chosen
// word and whitens the other.
juce::Colour wordColour (bool chosen, bool hovered)
{
    if (chosen)
        return hovered ? EditorColours::darkCyan : EditorColours::cyan;

    return hovered ? EditorColours::white : EditorColours::lightGrey;
}
} // namespace

void ExpertToggleLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool mouseOver, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto halfWidth = width / 2;
    const bool expert = button.getToggleState();
    const bool hovered = mouseOver;

    // The font is capped at 12 px; a 10 px high button gets 9 px text.
    g.setFont (juce::jmin (12.0f, 0.9f * (float) height));

    g.setColour (wordColour (! expert, hovered));
    g.drawText ("Normal", 2, 2, halfWidth - 2, height - 4, juce::Justification::left, true);

    g.setColour (wordColour (expert, hovered));
    g.drawText ("Expert", halfWidth - 2, 2, halfWidth - 4, height - 4, juce::Justification::right, true);
}
