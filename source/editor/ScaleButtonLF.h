#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The UI-size button in the top-left corner: a plain "+" (at 1x) or "-" (at
// 2x), replaced by an explanatory strip while the mouse is over it.
class ScaleButtonLF : public juce::LookAndFeel_V3
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
