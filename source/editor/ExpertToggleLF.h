#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The expert-mode switch: the words "Normal" and "Expert" side by side, the
// chosen one in cyan, no tick box.
class ExpertToggleLF : public juce::LookAndFeel_V3
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
