/*
 * Draws single toggle buttons and a slider through each custom look-and-feel into offscreen
 * images, then checks geometry and colours. TickBoxRecorder captures the rectangle a look-and-feel
 * passes to drawTickBox, so box layout is checked without reading pixels. Colour checks look for
 * any pixel near the wanted colour within an area. Some images are drawn magnified so thin strokes
 * reach full colour. The fixture installs the house look-and-feel as default for each test and
 * removes it afterwards.
 */
#include "editor/ExpertToggleLF.h"
#include "editor/QuillmarkLookandFeel.h"
#include "editor/QuillmarkMakeUpSliderLF.h"
#include "editor/ScaleButtonLF.h"
#include "editor/SlimToggleLF.h"

#include <gtest/gtest.h>

namespace
{
// Records where a look-and-feel puts its tick box, then draws it as usual.
template <typename Base>
struct TickBoxRecorder : Base
{
    // Only the last call is kept; every test here draws one button per recorder.
    void drawTickBox (juce::Graphics& g, juce::Component& c, float x, float y, float w, float h,
                      bool ticked, bool enabled, bool over, bool down) override
    {
        box = { x, y, w, h };
        Base::drawTickBox (g, c, x, y, w, h, ticked, enabled, over, down);
    }

    juce::Rectangle<float> box;
};

// Drawn magnified when thin glyph strokes must reach their full colour.
juce::Image drawButton (juce::LookAndFeel& lookAndFeel, juce::ToggleButton& button, bool mouseOver, int scale = 1)
{
    // Created cleared, then filled black so any lit pixel stands out against the background.
    juce::Image image (juce::Image::ARGB, button.getWidth() * scale, button.getHeight() * scale, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // The transform comes after the fill, so the button is drawn at its logical size and magnified
    // by scale.
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Called directly on the look-and-feel, so the button needs no parent and no look-and-feel of
    // its own.
    lookAndFeel.drawToggleButton (g, button, mouseOver, false);
    return image;
}

// The strongest pixel of one colour family inside an area: antialiased text
// reaches its full colour only in the glyphs' cores.
bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour wanted, int tolerance = 8)
{
    // Returns at the first matching pixel; an empty area gives false.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - wanted.getRed()) <= tolerance
                && std::abs (c.getGreen() - wanted.getGreen()) <= tolerance
                && std::abs (c.getBlue() - wanted.getBlue()) <= tolerance)
                return true;
        }
    return false;
}

int firstLitColumn (const juce::Image& image, int fromX)
{
    // Scans column by column from fromX and returns the first column holding any pixel brighter
    // than 0.5, or -1 if none does.
    for (int x = fromX; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                return x;
    return -1;
}

const juce::Colour cyan (0xff00ffff), darkCyan (0xff00b6b6), lightGrey (0xffc4c4c4), white (0xffffffff);
} // namespace

class LookAndFeelTest : public ::testing::Test
{
protected:
    // The house look-and-feel as default brings the embedded Montserrat to every plain font.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&house); }
    // Cleared before the member house is destroyed, since the default is held as a pointer.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    QuillmarkLookandFeel house;
};

TEST_F (LookAndFeelTest, TickBoxesScaleWithTheButtonHeight)
{
    TickBoxRecorder<SlimToggleLF> slim;
    juce::ToggleButton slimButton ("automatic");
    slimButton.setSize (66, 13);
    drawButton (slim, slimButton, false);
    // At height 13 the box is 9.36 wide (0.72 × 13) and centred: (13 − 9.36) / 2 = 1.82.
    EXPECT_FLOAT_EQ (slim.box.getX(), 4.0f);
    EXPECT_NEAR (slim.box.getY(), 1.82f, 1e-4);
    EXPECT_NEAR (slim.box.getWidth(), 9.36f, 1e-4);

    TickBoxRecorder<QuillmarkLookandFeel> quillmark;
    juce::ToggleButton powerSwitch;
    powerSwitch.setSize (21, 31);
    drawButton (quillmark, powerSwitch, false);
    // Centred vertically in 31 px: (31 − 13.2) / 2 = 8.9.
    EXPECT_NEAR (quillmark.box.getY(), 8.9f, 1e-4);
    EXPECT_NEAR (quillmark.box.getWidth(), 13.2f, 1e-4);
}

TEST_F (LookAndFeelTest, SlimSwitchTextStartsAfterTheBox)
{
    SlimToggleLF slim;
    juce::ToggleButton button ("link left+right");
    button.setSize (74, 13);

    // Box outline ends near x = 13.4; the text starts at round(9.36) + 10 = 19.
    const auto image = drawButton (slim, button, false);
    // The search starts at x = 15, past the box outline, so the first lit column is the text.
    const int textStart = firstLitColumn (image, 15);
    EXPECT_GE (textStart, 19);
    EXPECT_LE (textStart, 23) << "allowing for the glyph's side bearing";
}

TEST_F (LookAndFeelTest, TickedPowerSwitchShowsACyanDotInsideItsBox)
{
    juce::ToggleButton powerSwitch;
    powerSwitch.setSize (21, 31);
    powerSwitch.setToggleState (true, juce::dontSendNotification);

    const auto on = drawButton (house, powerSwitch, false);
    // The 2×2 area at (10, 15) holds the dot's centre pixels at full cyan.
    EXPECT_TRUE (containsColour (on, { 10, 15, 2, 2 }, cyan, 2)) << "dot centre (10.6, 15.5)";
    // The pixel at x = 15 lies beyond the dot's right edge at 10.6 + 3.6 = 14.2.
    EXPECT_FALSE (containsColour (on, { 15, 15, 1, 1 }, cyan, 60)) << "the 7.2 px dot ends at x = 14.2";

    powerSwitch.setToggleState (false, juce::dontSendNotification);
    // Unticked, the box area may hold nothing even loosely cyan.
    EXPECT_FALSE (containsColour (drawButton (house, powerSwitch, false), { 4, 8, 14, 15 }, cyan, 60));
}

TEST_F (LookAndFeelTest, ExpertSwitchColoursTheChosenWord)
{
    ExpertToggleLF expertLook;
    juce::ToggleButton button ("Expert Mode");
    button.setSize (90, 14);
    // The two words in logical coordinates; they are multiplied by 4 to match the magnified image.
    const juce::Rectangle<int> normalArea (2, 2, 43, 10), expertArea (43, 2, 41, 10);

    struct Case { bool expert; bool over; juce::Colour normal; juce::Colour expertWord; };
    // The chosen word is cyan and the other light grey; hovering turns them dark cyan and white.
    const Case cases[] = {
        { false, false, cyan, lightGrey },
        { false, true, darkCyan, white },
        { true, false, lightGrey, cyan },
        { true, true, white, darkCyan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("expert ") + (c.expert ? "on" : "off") + (c.over ? ", hovered" : ""));
        button.setToggleState (c.expert, juce::dontSendNotification);
        const auto image = drawButton (expertLook, button, c.over, 4);
        EXPECT_TRUE (containsColour (image, normalArea * 4, c.normal));
        EXPECT_TRUE (containsColour (image, expertArea * 4, c.expertWord));
        // A tight tolerance: the other word's colour must not show in the left area; for expert
        // off and not hovered, no light grey there.
        EXPECT_FALSE (containsColour (image, normalArea * 4, c.expertWord, 2));
    }
}

TEST_F (LookAndFeelTest, ScaleButtonShowsASignOrAnExplanationOnHover)
{
    ScaleButtonLF scaleLook;
    juce::ToggleButton button;
    button.setSize (100, 13);
    button.setToggleState (true, juce::dontSendNotification);

    const auto resting = drawButton (scaleLook, button, false);
    // At rest, a white mark in the first 20 px and no cyan anywhere.
    EXPECT_TRUE (containsColour (resting, { 0, 0, 20, 13 }, white));
    EXPECT_FALSE (containsColour (resting, { 0, 0, 100, 13 }, cyan, 60));

    const auto hovered = drawButton (scaleLook, button, true);
    // Hovered, the whole button changes: cyan appears and nothing is close to white.
    EXPECT_TRUE (containsColour (hovered, { 0, 0, 100, 13 }, cyan));
    EXPECT_FALSE (containsColour (hovered, { 0, 0, 100, 13 }, white, 30));
}

TEST_F (LookAndFeelTest, DisabledSliderGreysItsThumbButKeepsTheCyanTrackAndWhiteText)
{
    QuillmarkMakeUpSliderLF sliderLook;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&sliderLook);
    // A read-only 65×13 box below the track, as the editor's sliders use.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 65, 13);
    slider.setRange (0.0, 100.0);
    slider.setValue (50.0);
    slider.setSize (157, 190);

    // Measured from the slider's top; the value is fixed, so it holds for both loop passes.
    const auto thumbY = slider.getPositionOfValue (50.0);
    // The track's middle: 157 / 2 = 78.5, truncated to 78.
    const auto x = 78;

    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        slider.setEnabled (enabled);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());

        EXPECT_TRUE (containsColour (image, { x, (int) thumbY + 12, 1, 1 }, cyan, 2)) << "value line";
        EXPECT_TRUE (containsColour (image, { x, (int) thumbY - 5, 1, 1 },
                                     juce::Colour (enabled ? 0xffe6e6e6 : 0xffb4b4b4), 3)) << "thumb ring";
        EXPECT_TRUE (containsColour (image, { x, (int) thumbY, 1, 1 },
                                     juce::Colour (enabled ? 0xff000000 : 0xff232323), 3)) << "thumb centre";
        // This area spans the bottom 13 rows, where the value text is drawn.
        EXPECT_TRUE (containsColour (image, { 40, 177, 77, 13 }, white, 10)) << "value text";
    }

    // Detached so the slider no longer refers to the local look-and-feel.
    slider.setLookAndFeel (nullptr);
}
