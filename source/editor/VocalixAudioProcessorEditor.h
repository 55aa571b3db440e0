#pragma once

#include "editor/AboutWindow.h"
#include "editor/ControlComponent.h"
#include "editor/OverlayComponent.h"
#include "editor/QuillmarkLookandFeel.h"
#include "editor/ScaleButtonLF.h"
#include "editor/TitleComponent.h"
#include "editor/ToggleDrawableButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VocalixAudioProcessor;

// The plug-in's window: title, power (bypass) button, UI-size button, the
// control panel, and the about window that opens from the logo. The logical
// size is always 660 x 350; the 2x size comes from the framework's global
// scale factor, and the choice is kept in the user's settings file.
class VocalixAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int baseWidth = 660;
    static constexpr int baseHeight = 350;

    explicit VocalixAudioProcessorEditor (VocalixAudioProcessor&);
    ~VocalixAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void timerCallback() override;

    // Applies and remembers a UI size of 1.0 or 2.0.
    void applyUiScale (float scale);

    // Parts reachable for tests and hosts' accessibility; state lives in parameters.
    ControlComponent& getControlPanel() noexcept { return controlPanel; }
    juce::ToggleButton& getScaleButton() noexcept { return scaleButton; }
    ToggleDrawableButton& getPowerButton() noexcept { return powerButton; }
    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getBypassCaption() noexcept { return bypassCaption; }
    OverlayComponent& getOverlay() noexcept { return overlay; }
    AboutWindow* getAboutWindow() const noexcept { return aboutWindow.getComponent(); }

private:
    void openAboutWindow();
    void closeAboutWindow();
    void updateLinkSwitchVisibility();
    void restoreUiScale();

    VocalixAudioProcessor& audioProcessor;  // the base class's `processor`, with its own type
    ControlComponent controlPanel;
    QuillmarkLookandFeel lookAndFeel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::Component::SafePointer<AboutWindow> aboutWindow;
    OverlayComponent overlay { aboutWindow };
    ScaleButtonLF scaleLookAndFeel;
    juce::ToggleButton scaleButton;
    TitleComponent title;
    juce::ApplicationProperties settings;
    ToggleDrawableButton powerButton;
    juce::Label bypassCaption;
    juce::Image logo;
};
