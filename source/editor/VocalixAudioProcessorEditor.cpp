/*
 * Builds the plug-in editor as a fixed logical layout drawn over a radial gradient with the logo.
 * It registers its look-and-feel as the process default and hands the default on when it closes.
 * It stores and restores the UI scale through user settings. It opens an about window from the
 * logo corner and closes it on a second press, a veil press or focus elsewhere. A 500 ms timer
 * shows the link switch only in per-channel mode.
 */
#include "editor/VocalixAudioProcessorEditor.h"

#include "editor/AboutSection.h"
#include "editor/EditorSettings.h"
#include "processor/ParameterIds.h"
#include "processor/VocalixAudioProcessor.h"

#include "UiAssets.h"

namespace
{
// Look-and-feels of the editors alive in this process, oldest first. The
// newest is the process default; when it closes, the default passes to the
// next newest, so other open editors keep their fonts and colours.
juce::Array<QuillmarkLookandFeel*>& liveLookAndFeels()
{
    // This is a function-local static, so every editor in the process shares one list.
    static juce::Array<QuillmarkLookandFeel*> lookAndFeels;
    return lookAndFeels;
}

std::unique_ptr<juce::Drawable> parseSvg (const void* data, int size)
{
    // Returns null for unparsable data, which the constructor checks before copying.
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

constexpr int logoCornerRight = 159;   // px, last column that opens the about window
constexpr int logoCornerBottom = 69;   // px, last row that opens the about window
} // namespace

VocalixAudioProcessorEditor::VocalixAudioProcessorEditor (VocalixAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      audioProcessor (owner),
      controlPanel (owner.getParameterTree())
{
    // Storage must be set before restoreUiScale reads the settings below.
    settings.setStorageParameters (EditorSettings::fileOptions());

    setSize (baseWidth, baseHeight);
    title.setText ("VoiceBrightener", juce::dontSendNotification);

    addAndMakeVisible (title);
    addAndMakeVisible (powerButton);
    addAndMakeVisible (bypassCaption);

    liveLookAndFeels().add (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto& powerLookAndFeel = powerButton.getDrawableLookAndFeel();

    // The active image goes to the unticked state and the bypassed one to the ticked state,
    // because the attachment ties the toggle state to the bypass parameter.
    if (auto active = parseSvg (UiAssets::power_active_svg, UiAssets::power_active_svgSize))
        powerLookAndFeel.offImage = active->createCopy();

    if (auto bypassed = parseSvg (UiAssets::power_bypassed_svg, UiAssets::power_bypassed_svgSize))
        powerLookAndFeel.onImage = bypassed->createCopy();

    bypassCaption.setText ("Bypass", juce::dontSendNotification);
    bypassCaption.setFont (juce::Font (12.0f));
    bypassCaption.setJustificationType (juce::Justification::centred);

    scaleButton.setLookAndFeel (&scaleLookAndFeel);
    scaleButton.onClick = [this] { applyUiScale (scaleButton.getToggleState() ? 2.0f : 1.0f); };

    logo = juce::ImageCache::getFromMemory (UiAssets::logo_png, UiAssets::logo_pngSize);

    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.getParameterTree(), ParameterIds::bypass, powerButton);

    addAndMakeVisible (controlPanel);
    addAndMakeVisible (scaleButton);

    // This runs after the children are added, because applying a scale calls resized to lay them
    // out.
    restoreUiScale();

    addAndMakeVisible (overlay);
    overlay.setVisible (false);

    updateLinkSwitchVisibility();
    startTimer (500);
}

VocalixAudioProcessorEditor::~VocalixAudioProcessorEditor()
{
    stopTimer();
    scaleButton.setLookAndFeel (nullptr);
    bypassAttachment.reset();
    // Deleting through the safe pointer yields null, and so does nothing, if the window is already
    // gone.
    delete aboutWindow.getComponent();

    auto& lookAndFeels = liveLookAndFeels();
    lookAndFeels.removeFirstMatchingValue (&lookAndFeel);

    // The default is handed on only if it is this editor's look-and-feel. For example, if editors
    // A then B are open and B closes, the list becomes [A] and A becomes the default; with none
    // left, the framework's own default returns.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeels.isEmpty() ? nullptr : lookAndFeels.getLast());
}

void VocalixAudioProcessorEditor::restoreUiScale()
{
    // Case matters: only the two values this editor writes are honoured.
    const auto stored = settings.getUserSettings()->getValue (EditorSettings::uiScalingKey, {});

    if (stored.isEmpty())
        return;

    // Anything other than the two stored strings leaves the scale and the button as they are.
    if (stored == EditorSettings::oneTimes)
    {
        applyUiScale (1.0f);
        scaleButton.setToggleState (false, juce::dontSendNotification);
    }

    if (stored == EditorSettings::twoTimes)
    {
        applyUiScale (2.0f);
        scaleButton.setToggleState (true, juce::dontSendNotification);
    }
}

void VocalixAudioProcessorEditor::applyUiScale (float scale)
{
    // Process-wide: every window of the framework in this host process follows.
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);

    // Only 1 and 2 are saved and shown on the button; any other factor still changes the global
    // scale.
    if (scale == 1.0f)
        settings.getUserSettings()->setValue (EditorSettings::uiScalingKey, EditorSettings::oneTimes);
    else if (scale == 2.0f)
        settings.getUserSettings()->setValue (EditorSettings::uiScalingKey, EditorSettings::twoTimes);

    resized();

    if (scale == 1.0f)
        scaleButton.setToggleState (false, juce::dontSendNotification);
    else if (scale == 2.0f)
        scaleButton.setToggleState (true, juce::dontSendNotification);
}

void VocalixAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The gradient starts from the first colour at a point 50 px above the centre and reaches the
    // second colour at the distance of the top-left corner.
    const juce::ColourGradient background (juce::Colour (0xff282828),
                                           (float) baseWidth * 0.5f, (float) baseHeight * 0.5f - 50.0f,
                                           juce::Colour (0xff090909), 0.0f, 0.0f, true);
    g.setGradientFill (background);
    g.fillAll();

    g.drawImage (logo, juce::Rectangle<float> (10.0f, 10.0f, 50.0f, 50.0f), juce::RectanglePlacement::centred, false);
}

void VocalixAudioProcessorEditor::resized()
{
    // Bounds always use the base size; the UI-size setting scales the whole desktop instead.
    const int W = baseWidth, H = baseHeight;

    title.setBounds (55, 37, 180, 22);
    bypassCaption.setBounds (W - 59, 20, 58, 14);
    powerButton.setBounds (W - 41, 36, 24, 24);
    controlPanel.setBounds (15, 71, W - 30, H - 81);
    overlay.setBounds (0, 0, W, H);
    scaleButton.setBounds (2, 0, 100, 13);
}

void VocalixAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // Only presses inside x 0..159 and y 0..69 count, and each such press toggles the about
    // window.
    if (position.x > logoCornerRight || position.y > logoCornerBottom)
        return;

    if (aboutWindow != nullptr)
        closeAboutWindow();
    else
        openAboutWindow();
}

void VocalixAudioProcessorEditor::openAboutWindow()
{
    auto* window = new AboutWindow();
    window->setSize (AboutSection::sectionWidth, AboutSection::sectionHeight);
    window->setResizable (false, false);
    window->setContentOwned (new AboutSection(), true);
    window->setTitleBarHeight (0);
    window->setVisible (true);
    aboutWindow = window;

    // Centred, never scaled: the editor's logical size is the same at 1x and 2x.
    const auto fit = juce::jlimit (1.0f, 1.0f, juce::jmin ((float) baseHeight / (float) AboutSection::sectionHeight,
                                                           (float) baseWidth / (float) AboutSection::sectionWidth));
    const auto width = (float) AboutSection::sectionWidth * fit;
    const auto height = (float) AboutSection::sectionHeight * fit;
    window->setBounds ((int) (((float) baseWidth - width) * 0.5f), (int) (((float) baseHeight - height) * 0.5f),
                       (int) width, (int) height);

    window->setResizable (false, false);
    window->setUsingNativeTitleBar (false);
    window->setVisible (true);
    addAndMakeVisible (window);

    overlay.setVisible (true);
}

void VocalixAudioProcessorEditor::closeAboutWindow()
{
    delete aboutWindow.getComponent();
    overlay.setVisible (false);
}

void VocalixAudioProcessorEditor::focusGained (FocusChangeType)
{
    if (aboutWindow != nullptr)
        closeAboutWindow();
}

void VocalixAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // Focus moving into the about window itself (a click on its links) must
    // not close it; focus anywhere else in the editor does.
    if (aboutWindow != nullptr && ! aboutWindow->holdsFocusedComponent())
        closeAboutWindow();
}

void VocalixAudioProcessorEditor::timerCallback()
{
    updateLinkSwitchVisibility();
}

void VocalixAudioProcessorEditor::updateLinkSwitchVisibility()
{
    // This is re-read on every 500 ms tick, so a processing-mode change shows within half a
    // second.
    controlPanel.getLinkSwitch().setVisible (audioProcessor.getProcessingMode() == ProcessingMode::perChannel);
}
