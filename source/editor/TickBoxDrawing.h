#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "rounded box with a cyan dot" toggle drawing shared by the default
// look-and-feel and the slim switches; they differ only in these constants.
struct TickBoxToggleStyle
{
    float maxFontHeight;   // px
    float fontPerHeight;   // font height as a fraction of the button height
    float tickBoxPerFont;  // tick-box side as a fraction of the font height
    float dotInset;        // px between the box and the dot on every side
};

// Tick box at the left, then the button text; half opacity when disabled.
void drawToggleWithTickBox (juce::LookAndFeel&, juce::Graphics&, juce::ToggleButton&,
                            const TickBoxToggleStyle&, juce::Colour textColour,
                            bool highlighted, bool down);

// Resizes the button to its text in a font of min(maxFontHeight, fontPerHeight * h).
void fitToggleWidthToText (juce::ToggleButton&, float maxFontHeight, float fontPerHeight, float tickBoxPerFont);

// Rounded outline in the component's tickDisabledColourId, cyan dot when ticked.
void drawDotTickBox (juce::Graphics&, juce::Component&, juce::Rectangle<float> box, bool ticked, float dotInset);
