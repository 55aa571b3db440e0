/*
 * Builds the four-column control panel and binds every slider and switch to a parameter through
 * attachments. It also keeps what is visible or enabled in step with the automatic and expert
 * switches. The constructor applies those rules once after the attachments have loaded the
 * parameter values, and the two click handlers apply them again on every change. resized places
 * everything at fixed pixel positions; only the loudness target selector moves with expert mode.
 * The destructor detaches the look-and-feels the controls were given.
 */
#include "editor/ControlComponent.h"

#include "processor/ParameterIds.h"

#include "UiAssets.h"

namespace
{
// The true passed to setTextBoxStyle makes the text box read-only, so values change only by
// dragging. The slider keeps only a pointer to the look-and-feel, which is why the destructor
// clears it.
void configureAmountSlider (juce::Slider& slider, const juce::String& suffix, juce::LookAndFeel& lookAndFeel)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 65, 13);
    slider.setNumDecimalPlacesToDisplay (0);
    slider.setTextValueSuffix (suffix);
    slider.setLookAndFeel (&lookAndFeel);
}

// The image cache keeps the decoded image, so building the panel again does not decode the same
// PNG a second time.
void showIcon (juce::ImageComponent& icon, const void* pngData, int pngSize)
{
    icon.setImage (juce::ImageCache::getFromMemory (pngData, pngSize), juce::RectanglePlacement::centred);
}

// Panel columns are a quarter of the width, rounded down.
constexpr int columnWidth = ControlComponent::panelWidth / 4;
} // namespace

ControlComponent::ControlComponent (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree),
      lufsSelector (parameterTree),
      noiseExpertSelector ("strong", "medium", "subtle", ParameterIds::noiseExpert, parameterTree),
      eqExpertSelector ("bright", "neutral", "mellow", ParameterIds::eqExpert, parameterTree),
      dynamicsExpertSelector ("strong", "medium", "soft", ParameterIds::compExpert, parameterTree),
      loudnessExpertSelector ("fast", "medium", "slow", ParameterIds::loudnessExpert, parameterTree)
{
    // The icons and the three text switches are added at the end of the constructor, so they lie
    // in front of these children.
    for (auto* child : std::initializer_list<juce::Component*> {
             &noisePowerSwitch, &noiseSlider, &dynamicsPowerSwitch, &loudnessPowerSwitch, &loudnessSlider,
             &dynamicsSlider, &eqPowerSwitch, &lufsSelector, &eqSlider,
             &noiseExpertSelector, &eqExpertSelector, &dynamicsExpertSelector, &loudnessExpertSelector,
             &noiseTitle, &dynamicsTitle, &eqTitle, &loudnessTitle })
        addAndMakeVisible (child);

    noiseTitle.setText ("Noise Reduction", juce::dontSendNotification);
    dynamicsTitle.setText ("Dynamic Reduction", juce::dontSendNotification);
    eqTitle.setText ("Automatic EQ", juce::dontSendNotification);
    loudnessTitle.setText ("Loudness Boost", juce::dontSendNotification);

    for (auto* title : { &noiseTitle, &dynamicsTitle, &eqTitle, &loudnessTitle })
        title->setJustificationType (juce::Justification::centred);

    // The loudness amount reads in dB, the other three amounts in percent.
    configureAmountSlider (loudnessSlider, "dB", sliderLookAndFeel);
    configureAmountSlider (dynamicsSlider, "%", sliderLookAndFeel);
    configureAmountSlider (noiseSlider, "%", sliderLookAndFeel);
    configureAmountSlider (eqSlider, "%", sliderLookAndFeel);

    automaticSwitch.setButtonText ("automatic");
    linkSwitch.setButtonText ("link left+right");
    expertModeSwitch.setButtonText ("Expert Mode");

    // The attachments also replace the sliders' value text with the
    // parameters' own (one decimal place), e.g. "25.0%".
    noiseAmountAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::denoisingAmount, noiseSlider);
    eqAmountAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::eqAmount, eqSlider);
    loudnessAmountAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::loudnessAmount, loudnessSlider);
    compressorAmountAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::compressorAmount, dynamicsSlider);
    noiseToggleAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::denoisingToggle, noisePowerSwitch);
    eqToggleAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::eqToggle, eqPowerSwitch);
    compressorToggleAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::compressorToggle, dynamicsPowerSwitch);
    loudnessToggleAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::loudnessToggle, loudnessPowerSwitch);
    autolevelAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::autolevelToggle, automaticSwitch);
    linkAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::linkChannels, linkSwitch);
    expertAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::expertToggle, expertModeSwitch);

    // Button attachments set the toggle state with a synchronous click, so
    // these also run when the host automates the two switches.
    automaticSwitch.onClick = [this] { onAutomaticChanged(); };
    expertModeSwitch.onClick = [this] { onExpertModeChanged(); };

    // The onClick handlers were set only after the attachments had loaded the stored toggle
    // states, so they never ran for those states. This block applies the same visibility rules
    // once by hand.
    const bool automatic = automaticSwitch.getToggleState();
    const bool expert = expertModeSwitch.getToggleState();
    lufsSelector.setVisible (automatic);
    noiseExpertSelector.setVisible (expert);
    eqExpertSelector.setVisible (expert);
    dynamicsExpertSelector.setVisible (expert);
    loudnessExpertSelector.setVisible (automatic && expert);
    loudnessSlider.setEnabled (! automatic);

    // Opaque is correct here because paint fills the whole area with black before drawing anything
    // else.
    setOpaque (true);

    // Like the sliders, these switches keep only a pointer to their look-and-feel, and the
    // destructor clears it.
    automaticSwitch.setLookAndFeel (&slimToggleLookAndFeel);
    linkSwitch.setLookAndFeel (&slimToggleLookAndFeel);
    expertModeSwitch.setLookAndFeel (&expertToggleLookAndFeel);

    showIcon (noiseIcon, UiAssets::icon_noise_png, UiAssets::icon_noise_pngSize);
    showIcon (eqIcon, UiAssets::icon_eq_png, UiAssets::icon_eq_pngSize);
    showIcon (dynamicsIcon, UiAssets::icon_dynamics_png, UiAssets::icon_dynamics_pngSize);
    showIcon (loudnessIcon, UiAssets::icon_loudness_png, UiAssets::icon_loudness_pngSize);

    // Added last so they lie in front of the controls added earlier, since each icon's 252 px tall
    // bounds overlap its column.
    for (auto* child : std::initializer_list<juce::Component*> {
             &noiseIcon, &eqIcon, &dynamicsIcon, &loudnessIcon, &automaticSwitch, &linkSwitch, &expertModeSwitch })
        addAndMakeVisible (child);
}

// Clearing the pointers first means no control still refers to a look-and-feel while the members
// are being destroyed.
ControlComponent::~ControlComponent()
{
    for (auto* slider : { &loudnessSlider, &dynamicsSlider, &noiseSlider, &eqSlider })
        slider->setLookAndFeel (nullptr);

    for (auto* button : { &automaticSwitch, &linkSwitch, &expertModeSwitch })
        button->setLookAndFeel (nullptr);
}

// This also runs for host automation, so the panel follows the automatic switch whoever changes
// it.
void ControlComponent::onAutomaticChanged()
{
    const bool automatic = automaticSwitch.getToggleState();

    // While the automatic level runs, the processor drives the loudness amount.
    loudnessSlider.setEnabled (! automatic);
    lufsSelector.setVisible (automatic);
    // The loudness expert selector needs both switches: automatic on with expert off hides it, and
    // automatic on with expert on shows it.
    loudnessExpertSelector.setVisible (automatic && expertModeSwitch.getToggleState());
}

void ControlComponent::onExpertModeChanged()
{
    const bool expert = expertModeSwitch.getToggleState();

    noiseExpertSelector.setVisible (expert);
    eqExpertSelector.setVisible (expert);
    dynamicsExpertSelector.setVisible (expert);
    loudnessExpertSelector.setVisible (expert && automaticSwitch.getToggleState());

    // Leaving expert mode returns every module to its middle character, so
    // normal mode always sounds the same.
    if (! expert)
        for (auto* id : { ParameterIds::noiseExpert, ParameterIds::eqExpert,
                          ParameterIds::compExpert, ParameterIds::loudnessExpert })
            parameters.getParameterAsValue (id).setValue (1);

    // The target selector moves down under the loudness expert selector.
    resized();
}

// The 1 px grey frame is drawn around the panel's full bounds.
void ControlComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff8c8c8c));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void ControlComponent::resized()
{
    // Each column starts one columnWidth apart: 0, 157, 314 and 471.
    constexpr int noiseX = 0, eqX = columnWidth, dynamicsX = 2 * columnWidth, loudnessX = 3 * columnWidth;

    noiseTitle.setBounds (noiseX, 17, columnWidth, 18);
    eqTitle.setBounds (eqX, 17, columnWidth, 18);
    dynamicsTitle.setBounds (dynamicsX, 17, columnWidth, 18);
    loudnessTitle.setBounds (loudnessX, 17, columnWidth, 18);

    linkSwitch.setBounds (41, 35, 74, 13);
    automaticSwitch.setBounds (516, 35, 66, 13);

    // The noise and loudness columns sit two pixels lower than the middle two.
    noiseSlider.setBounds (noiseX, 48, columnWidth, 190);
    eqSlider.setBounds (eqX, 46, columnWidth, 190);
    dynamicsSlider.setBounds (dynamicsX, 46, columnWidth, 190);
    loudnessSlider.setBounds (loudnessX, 48, columnWidth, 190);

    // The power switches, icons and expert selectors below all repeat at a 157 px step, so each
    // one sits at the same place inside its column.
    noisePowerSwitch.setBounds (68, 238, 21, 31);
    eqPowerSwitch.setBounds (225, 236, 21, 33);
    dynamicsPowerSwitch.setBounds (382, 236, 21, 33);
    loudnessPowerSwitch.setBounds (539, 238, 21, 31);

    noiseIcon.setBounds (19, 17, 43, 252);
    eqIcon.setBounds (176, 17, 43, 252);
    dynamicsIcon.setBounds (333, 17, 43, 252);
    loudnessIcon.setBounds (490, 17, 43, 252);

    noiseExpertSelector.setBounds (88, 62, 64, 50);
    eqExpertSelector.setBounds (245, 62, 64, 50);
    dynamicsExpertSelector.setBounds (402, 62, 64, 50);

    const bool expert = expertModeSwitch.getToggleState();

    // When expert mode is off this selector keeps its old bounds, but it is hidden then anyway,
    // since its visibility requires expert mode.
    if (expert)
        loudnessExpertSelector.setBounds (559, 62, 64, 40);

    // On the 630 px panel this centres the 90 px switch at x 270 to 360.
    expertModeSwitch.setBounds (getWidth() / 2 - 45, 0, 90, 14);
    // In expert mode the target selector starts at y 112, below the loudness expert selector,
    // which ends at y 102; otherwise it rises to y 90 and is 5 px taller.
    lufsSelector.setBounds (expert ? juce::Rectangle<int> (561, 112, 36, 70) : juce::Rectangle<int> (561, 90, 36, 75));
}
