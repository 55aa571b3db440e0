/*
 * Renders the whole editor to an image at 1x and at 2x through a parameterised suite, and checks
 * colours at logical positions converted by the render scale. PNG snapshots are written for a
 * visual check. The tests cover the background gradient, the noise slider's track and thumb, the
 * power switch dot, the power symbol's colour with and without bypass, the presence of text by
 * counting bright pixels, and the about window with its veil after a press.
 */
#include "EditorFixture.h"

#include <cstdlib>

namespace
{
// Where the rendered editor is kept for a look: $VB_EDITOR_SNAPSHOT_DIR or the temp folder.
juce::File snapshotFile (const juce::String& name)
{
    const auto* dir = std::getenv ("VB_EDITOR_SNAPSHOT_DIR");
    // The environment variable wins when set; otherwise the system temp folder is used.
    const auto folder = dir != nullptr ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile (name);
}

void savePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old snapshot is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // ASSERT in a void helper only leaves the helper; the calling test goes on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Alpha is ignored; each colour channel must lie within the tolerance on its own.
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// The area is in image pixels, so callers pass rectangles already multiplied by the render scale.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += match (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// Loose thresholds let partly antialiased edge pixels count as well.
bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
bool isCyan (juce::Colour c) { return c.getRed() < 60 && c.getGreen() > 200 && c.getBlue() > 200; }
bool isWhite (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }

const juce::Colour cyan (0xff00ffff);
const juce::Colour trackBackground (0xff263238);
} // namespace

class EditorRenderingTest : public EditorFixture, public ::testing::WithParamInterface<int>
{
protected:
    // The snapshot is the logical bounds times the scale, for example 1320 px wide at 2x.
    juce::Image render() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) GetParam()); }

    // A pixel at a logical editor position, whatever the render scale.
    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        const auto s = (float) GetParam();
        // Truncates rather than rounds: the logical point (10.6, 15.5) at 2x reads pixel (21, 31).
        return image.getPixelAt ((int) (x * s), (int) (y * s));
    }

    // Scales both position and size, turning logical bounds into snapshot pixels.
    juce::Rectangle<int> scaled (juce::Rectangle<int> area) const { return area * GetParam(); }
};

TEST_P (EditorRenderingTest, DrawsBackgroundControlsAndText)
{
    auto& editor = openEditor();
    const auto image = render();
    ASSERT_EQ (image.getWidth(), 660 * GetParam());
    // Named per scale, for example editor-2x.png, so the two renders do not overwrite each other.
    savePng (image, snapshotFile ("editor-" + juce::String (GetParam()) + "x.png"));

    // Radial background: lighter near (330, 125), darkest beyond the corner radius.
    EXPECT_TRUE (near (at (image, 1, 348), juce::Colour (0xff090909), 1)) << at (image, 1, 348).toDisplayString (true);
    const auto nearCentre = at (image, 330, 66);
    EXPECT_GT (nearCentre.getRed(), 0x1f) << nearCentre.toDisplayString (true);
    EXPECT_LE (nearCentre.getRed(), 0x28);

    // The noise slider's value line is cyan below the thumb, the track dark above it.
    auto& slider = editor.getControlPanel().noiseSlider;
    // The slider's bounds are panel-relative; adding the panel's position gives editor
    // coordinates.
    const auto sliderOrigin = slider.getBounds().getPosition() + editor.getControlPanel().getPosition();
    const auto trackX = (float) sliderOrigin.x + (float) slider.getWidth() * 0.5f;
    // getPositionOfValue is measured from the slider's own top, so the slider origin is added.
    const auto thumbY = (float) sliderOrigin.y + (float) slider.getPositionOfValue (slider.getValue());
    // The 15 px offsets are logical and clear the thumb at both scales.
    EXPECT_TRUE (near (at (image, trackX, thumbY + 15), cyan)) << at (image, trackX, thumbY + 15).toDisplayString (true);
    EXPECT_TRUE (near (at (image, trackX, thumbY - 15), trackBackground)) << at (image, trackX, thumbY - 15).toDisplayString (true);
    EXPECT_TRUE (near (at (image, trackX, thumbY), juce::Colours::black)) << "the thumb's black centre";

    // The noise power switch is on: a cyan dot in its tick box (13.2 px box at (4, 8.9)).
    const auto powerSwitch = editor.getControlPanel().noisePowerSwitch.getBounds() + editor.getControlPanel().getPosition();
    // The dot centre is the middle of the tick box: 4 + 13.2 / 2 = 10.6 and 8.9 + 6.6 = 15.5.
    EXPECT_TRUE (near (at (image, (float) powerSwitch.getX() + 10.6f, (float) powerSwitch.getY() + 15.5f), cyan));

    // The power symbol is cyan while not bypassed; the text is really drawn.
    const auto power = scaled (editor.getPowerButton().getBounds());
    EXPECT_GT (countPixels (image, power, isCyan), 10);
    EXPECT_EQ (countPixels (image, power, isRed), 0);
    EXPECT_GT (countPixels (image, scaled (editor.getTitle().getBounds()), isWhite), 50);
    EXPECT_GT (countPixels (image, scaled (editor.getControlPanel().noiseTitle.getBounds()
                                           + editor.getControlPanel().getPosition()), isWhite), 20);
}

TEST_P (EditorRenderingTest, BypassShowsTheRedPowerSymbol)
{
    openEditor();
    automate (ParameterIds::bypass, 1.0f);
    // The host's bypass must reach the power button's toggle; ASSERT stops before rendering if it
    // did not.
    ASSERT_TRUE (editor->getPowerButton().getToggleState());

    const auto image = render();
    const auto power = scaled (editor->getPowerButton().getBounds());
    EXPECT_GT (countPixels (image, power, isRed), 10);
    EXPECT_EQ (countPixels (image, power, isCyan), 0);
}

TEST_P (EditorRenderingTest, AboutWindowAndVeilAreDrawn)
{
    auto& editor = openEditor();
    const auto before = render();
    // A press on the editor's own surface near the top left is expected to open the about window
    // under a veil.
    pressAt (editor, 5, 5);
    const auto after = render();
    savePng (after, snapshotFile ("editor-about-" + juce::String (GetParam()) + "x.png"));

    // Inside the window: its dark background; outside: everything lighter under the veil.
    EXPECT_TRUE (near (at (after, 232, 97), juce::Colour (0xff141414), 2)) << at (after, 232, 97).toDisplayString (true);
    // The veil must lighten the dark corner by more than 20 in red.
    EXPECT_GT (at (after, 1, 348).getRed(), at (before, 1, 348).getRed() + 20);
    EXPECT_GT (countPixels (after, scaled ({ 240, 105, 180, 24 }), isWhite), 20) << "version text";
}

// The parameter becomes the test name suffix, 1x or 2x.
INSTANTIATE_TEST_SUITE_P (Scales, EditorRenderingTest, ::testing::Values (1, 2),
                          [] (const auto& info) { return std::to_string (info.param) + "x"; });
