#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's house style, installed as the process-wide default: white
// Montserrat text, black panels, cyan accents, and tick boxes that show a
// cyan dot instead of a tick.
class QuillmarkLookandFeel : public juce::LookAndFeel_V4
{
public:
    QuillmarkLookandFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    juce::Typeface::Ptr regularTypeface;
};
