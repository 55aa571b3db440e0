/*
 * Provides shared drawing and sizing for toggle buttons shown as a dot-in-box followed by text.
 * The drawer calls back into the given look-and-feel's drawTickBox, so each style supplies its own
 * box while the text layout stays common.
 */
#include "editor/TickBoxDrawing.h"

#include "editor/EditorColours.h"

void drawToggleWithTickBox (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, juce::ToggleButton& button,
                            const TickBoxToggleStyle& style, juce::Colour textColour,
                            bool highlighted, bool down)
{
    const auto width = button.getWidth();
    const auto height = (float) button.getHeight();
    const auto fontHeight = juce::jmin (style.maxFontHeight, style.fontPerHeight * height);
    const auto tickBoxSize = style.tickBoxPerFont * fontHeight;

    // The box sits 4 px from the left, centred vertically; a 13.2 px box on a 16 px button starts
    // 1.4 px down.
    lookAndFeel.drawTickBox (g, button, 4.0f, (height - tickBoxSize) * 0.5f, tickBoxSize, tickBoxSize,
                             button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (textColour);
    g.setFont (fontHeight);

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // Text starts 10 px past the box's rounded width and is clipped 2 px short of the right edge;
    // that width never goes below zero.
    const auto textX = juce::roundToInt (tickBoxSize) + 10;
    g.drawFittedText (button.getButtonText(),
                      { textX, 0, juce::jmax (width - textX - 2, 0), button.getHeight() },
                      juce::Justification::centredLeft, 10);
}

void fitToggleWidthToText (juce::ToggleButton& button, float maxFontHeight, float fontPerHeight, float tickBoxPerFont)
{
    const auto fontHeight = juce::jmin (maxFontHeight, fontPerHeight * (float) button.getHeight());
    const auto tickBoxSize = tickBoxPerFont * fontHeight;
    const juce::Font font (fontHeight);

    // The 14 px is the drawer's 4 px box offset plus its 10 px text gap. After the 2 px right
    // margin, the text gets its measured width plus 2 px.
    button.setSize ((int) std::ceil (font.getStringWidthFloat (button.getButtonText()))
                        + juce::roundToInt (tickBoxSize) + 14,
                    button.getHeight());
}

void drawDotTickBox (juce::Graphics& g, juce::Component& component, juce::Rectangle<float> box,
                     bool ticked, float dotInset)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (ticked)
    {
        g.setColour (EditorColours::cyan);
        g.fillEllipse (box.reduced (dotInset));
    }
}
