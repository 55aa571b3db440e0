#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small switches with a short text: the "automatic" and "link left+right"
// switches and the buttons of the expert and loudness-target selectors.
class SlimToggleLF : public juce::LookAndFeel_V3
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
