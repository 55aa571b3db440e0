#include "EditorFixture.h"

namespace
{
bool defaultIsHouseStyle()
{
    return dynamic_cast<QuillmarkLookandFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}
} // namespace

using SharedLookAndFeelTest = EditorFixture;

// Two instances in one host: closing the newer editor must leave the older
// one drawing in the house style (its fonts included), not the framework's.
TEST_F (SharedLookAndFeelTest, ClosingOneOfTwoEditorsKeepsTheHouseStyleForTheOther)
{
    auto& first = openEditor();
    auto secondProcessor = std::make_unique<VocalixAudioProcessor>();  // too big for the stack
    auto second = std::make_unique<VocalixAudioProcessorEditor> (*secondProcessor);

    second.reset();
    EXPECT_TRUE (defaultIsHouseStyle());

    const auto image = first.createComponentSnapshot (first.getLocalBounds());
    int whiteTitlePixels = 0;
    for (int y = 37; y < 59; ++y)
        for (int x = 55; x < 235; ++x)
            whiteTitlePixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (whiteTitlePixels, 50);

    editor.reset();
    EXPECT_FALSE (defaultIsHouseStyle()) << "no editor left: the framework's own default";
}

TEST_F (SharedLookAndFeelTest, ClosingTheOlderEditorKeepsTheNewerDefault)
{
    openEditor();
    auto secondProcessor = std::make_unique<VocalixAudioProcessor>();  // too big for the stack
    auto second = std::make_unique<VocalixAudioProcessorEditor> (*secondProcessor);
    auto* newest = &juce::LookAndFeel::getDefaultLookAndFeel();

    editor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), newest);
    second.reset();
}
