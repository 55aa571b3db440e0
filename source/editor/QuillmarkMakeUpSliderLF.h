#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The four amount sliders: a slim dark track with a cyan value line, a
// light thumb with a black centre, and white value text.
class QuillmarkMakeUpSliderLF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
