/*
 * Builds the process-wide default look. It starts from the dark colour scheme, uses an embedded
 * regular typeface as the default sans-serif face, and sets fixed colours for alert windows,
 * sliders, text editors, combo boxes, menus, tables and scroll bars. Toggle buttons are drawn and
 * sized by the shared tick-box helpers with this file's style constants, and their tick boxes
 * become a rounded outline with a dot. Alert windows get fixed font sizes.
 */
#include "editor/QuillmarkLookandFeel.h"
#include "editor/TickBoxDrawing.h"

#include "UiAssets.h"

QuillmarkLookandFeel::QuillmarkLookandFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    // Embedded so that text renders the same everywhere, including machines
    // without any system fonts (where the framework would draw nothing).
    regularTypeface = juce::Typeface::createSystemTypefaceFor (UiAssets::Montserrat_400Regular_ttf,
                                                               (size_t) UiAssets::Montserrat_400Regular_ttfSize);
    // The typeface pointer is held in a member, so the reference-counted face stays alive while
    // this look-and-feel uses it as the default.
    setDefaultSansSerifTypeface (regularTypeface);

    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff464646));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff00ffff));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ffff));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff00ffff));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff00c8e6));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff141414));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff1e1e1e));
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff00ffff));
}

namespace
{
constexpr TickBoxToggleStyle quillmarkStyle { 12.0f, 0.75f, 1.1f, 3.0f };
}

void QuillmarkLookandFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool highlighted, bool down)
{
    drawToggleWithTickBox (*this, g, button, quillmarkStyle,
                           button.findColour (juce::ToggleButton::textColourId), highlighted, down);
}

// Sizing and drawing agree up to a 16 px button. On a 20 px button, the width is measured with 15
// px text and a 16.5 px box, while drawing uses 12 px and 13.2 px.
void QuillmarkLookandFeel::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // Wider text allowance than the drawing itself (15 instead of 12).
    fitToggleWidthToText (button, 15.0f, 0.75f, quillmarkStyle.tickBoxPerFont);
}

void QuillmarkLookandFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                        float x, float y, float w, float h, bool ticked,
                                        bool, bool, bool)
{
    drawDotTickBox (g, component, { x, y, w, h }, ticked, quillmarkStyle.dotInset);
}

juce::Font QuillmarkLookandFeel::getAlertWindowTitleFont() { return juce::Font (17.0f, juce::Font::bold); }
juce::Font QuillmarkLookandFeel::getAlertWindowMessageFont() { return juce::Font (14.0f); }
juce::Font QuillmarkLookandFeel::getAlertWindowFont() { return juce::Font (16.0f); }
