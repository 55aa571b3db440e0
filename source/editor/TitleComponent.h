#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The product name at the top of the editor, in the embedded Montserrat Bold.
class TitleComponent : public juce::Label
{
public:
    TitleComponent();

private:
    juce::Typeface::Ptr boldTypeface;
};
