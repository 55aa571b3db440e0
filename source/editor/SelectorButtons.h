#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Lights button `selected` and darkens the others, without click callbacks.
// An index outside the buttons (parameter range and selector disagree)
// leaves the current lighting alone.
template <size_t N>
void lightOnlySelected (const std::array<juce::ToggleButton*, N>& buttons, int selected)
{
    if (selected < 0 || selected >= (int) N)
        return;

    for (size_t i = 0; i < N; ++i)
        buttons[i]->setToggleState ((int) i == selected, juce::dontSendNotification);
}
