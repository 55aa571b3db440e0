#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle button drawn as one of two drawables (the power symbol in its
// active and bypassed colours), with its own look-and-feel.
class ToggleDrawableButton : public juce::ToggleButton
{
public:
    class ToggleDrawableButtonLF : public juce::LookAndFeel_V3
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // Both must be set before the button is first painted.
        std::unique_ptr<juce::Drawable> offImage;
        std::unique_ptr<juce::Drawable> onImage;
    };

    ToggleDrawableButton();
    ~ToggleDrawableButton() override;

    ToggleDrawableButtonLF& getDrawableLookAndFeel() noexcept { return drawableLookAndFeel; }

private:
    ToggleDrawableButtonLF drawableLookAndFeel;
};
