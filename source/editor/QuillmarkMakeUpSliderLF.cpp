/*
 * Draws linear sliders as a rounded background line along the full track, a cyan stroke from the
 * start end to the current position, and a two-disc thumb. Bar styles become a plain filled
 * rectangle, and the two- and three-value styles fall back to the stock drawing. Labels get their
 * background filled and, unless being edited, their text drawn in white at 14 px whatever the
 * enabled state.
 */
#include "editor/QuillmarkMakeUpSliderLF.h"

#include "editor/EditorColours.h"

namespace
{
bool isMultiValue (juce::Slider::SliderStyle style)
{
    using S = juce::Slider::SliderStyle;
    return style == S::TwoValueVertical || style == S::TwoValueHorizontal
        || style == S::ThreeValueVertical || style == S::ThreeValueHorizontal;
}
} // namespace

void QuillmarkMakeUpSliderLF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The editor never uses the range styles; the stock drawing is fine for them.
    if (isMultiValue (style))
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // A horizontal bar runs from the left edge to sliderPos. A vertical bar runs from
        // sliderPos down to the bottom. Both are inset half a pixel across the track.
        g.fillRect (horizontal ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                               : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    // Thinner than the stock track on vertical sliders (0.12 of the width).
    const auto trackWidth = horizontal ? juce::jmin (6.0f, 0.25f * fh) : juce::jmin (6.0f, 0.12f * fw);
    // Vertical tracks start at the bottom centre and end at the top, so the value stroke grows
    // upward; horizontal ones run left to right through the middle.
    const juce::Point<float> start (horizontal ? fx : fx + 0.5f * fw, horizontal ? fy + 0.5f * fh : fy + fh);
    const juce::Point<float> end (horizontal ? fx + fw : start.x, horizontal ? start.y : fy);
    const juce::Point<float> value (horizontal ? sliderPos : fx + 0.5f * fw, horizontal ? fy + 0.5f * fh : sliderPos);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    juce::Path valueTrack;
    valueTrack.startNewSubPath (start);
    valueTrack.lineTo (value);
    g.setColour (EditorColours::cyan);
    g.strokePath (valueTrack, stroke);

    // A disabled slider (loudness under automatic level) greys its thumb only.
    const auto thumbDiameter = (float) getSliderThumbRadius (slider);
    const bool enabled = slider.isEnabled();
    g.setColour (juce::Colour (enabled ? 0xffe6e6e6 : 0xffb4b4b4));
    // getSliderThumbRadius is used here as the outer disc's diameter; the inner disc is three
    // quarters of it, leaving a light ring.
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (value));
    g.setColour (juce::Colour (enabled ? 0xff000000 : 0xff232323));
    g.fillEllipse (juce::Rectangle<float> (0.75f * thumbDiameter, 0.75f * thumbDiameter).withCentre (value));
}

void QuillmarkMakeUpSliderLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    const auto lineHeight = getLabelFont (label).getHeight();

    // Stays white when disabled: the loudness value must stay readable while
    // the automatic level drives it.
    g.setColour (EditorColours::white);
    g.setFont (g.getCurrentFont().withHeight (14.0f));
    // The allowed line count is the text area height over the label font height, at least 1. For
    // example, a 30 px area with 14 px lines allows 2 lines.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / lineHeight)),
                      label.getMinimumHorizontalScale());
}
