/*
 * A label that shows the embedded bold typeface at 23 px in white; the member pointer keeps that
 * typeface alive.
 */
#include "editor/TitleComponent.h"

#include "UiAssets.h"

TitleComponent::TitleComponent()
{
    boldTypeface = juce::Typeface::createSystemTypefaceFor (UiAssets::Montserrat_700Bold_ttf,
                                                            (size_t) UiAssets::Montserrat_700Bold_ttfSize);
    setFont (juce::Font (boldTypeface).withHeight (23.0f));
    setColour (juce::Label::textColourId, juce::Colours::white);
}
