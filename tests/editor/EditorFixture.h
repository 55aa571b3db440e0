/*
 * Gives each editor test a processor, its editor and a private settings location. SetUp points
 * HOME at a new temporary folder and resets the global UI scale. openEditor builds the processor
 * once and a new editor on every call, and TearDown destroys the editor before the processor it
 * refers to. Helpers read and automate parameters through the processor's tree, then pump the
 * message loop so asynchronous updates land before assertions. pressAt delivers a synthetic
 * left-button press straight to one component.
 */
#pragma once

#include "editor/EditorSettings.h"
#include "editor/VocalixAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "processor/VocalixAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A processor with its editor, and a fresh temporary HOME so the editor's
// settings file starts absent and never touches the real user's folder.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only yields a unique, not yet existing name; createDirectory below turns
        // that name into the folder.
        home = juce::File::createTempFile ("vb-editor-home");
        ASSERT_TRUE (home.createDirectory().wasOk());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Removed so no config location from the environment can point the settings away from the
        // temporary HOME.
        unsetenv ("XDG_CONFIG_HOME");
        // The global scale is process-wide Desktop state that the scale tests change, so every
        // test starts from 1.0.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    void TearDown() override
    {
        // The editor goes first because it was built on a reference to the processor.
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        home.deleteRecursively();
    }

    VocalixAudioProcessorEditor& openEditor()
    {
        // The processor is made once per test, so a second openEditor call gives a new editor over
        // the same parameter values. The old editor is destroyed only after the new one is
        // constructed, so two editors briefly coexist.
        if (processor == nullptr)
            processor = std::make_unique<VocalixAudioProcessor>();

        editor = std::make_unique<VocalixAudioProcessorEditor> (*processor);
        return *editor;
    }

    juce::File settingsFile() const
    {
        // Must match where EditorSettings::fileOptions resolves under the temporary HOME, or the
        // file checks look in the wrong place.
        return home.getChildFile (".config/Quillmark/VoiceBrightener.settings");
    }

    void writeStoredScale (const juce::String& value) const
    {
        // Built from the editor's own options, so the value lands exactly where the editor reads
        // it.
        juce::PropertiesFile file (EditorSettings::fileOptions());
        file.setValue (EditorSettings::uiScalingKey, value);
        ASSERT_TRUE (file.saveIfNeeded());
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        // Needs an open processor and an id that exists: the returned pointer is dereferenced
        // without a check.
        return *processor->getParameterTree().getParameter (id);
    }

    float value (const char* id)
    {
        // The raw value is the plain, denormalised one, such as a choice index of 2.0, read
        // atomically.
        return processor->getParameterTree().getRawParameterValue (id)->load();
    }

    // What a host does when it automates a parameter.
    void automate (const char* id, float denormalisedValue)
    {
        auto& p = parameter (id);
        // The host speaks in the normalised 0..1 range, so the plain value is converted first.
        p.setValueNotifyingHost (p.convertTo0to1 (denormalisedValue));
        // 20 ms of message loop lets listeners and timers that react asynchronously catch up.
        pumpMessages (20);
    }

    static void pumpMessages (int milliseconds)
    {
        // Processes queued messages for the given time on the calling thread, which must own the
        // message manager.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A user's click: the button toggles itself and runs its callbacks.
    static void click (juce::Button& button)
    {
        // triggerClick posts its click as a message, so nothing happens until the loop is pumped.
        button.triggerClick();
        pumpMessages (20);
    }

    juce::File home;
    std::unique_ptr<VocalixAudioProcessor> processor;
    std::unique_ptr<VocalixAudioProcessorEditor> editor;
};

// A left-button press at a position in the component's own coordinates.
inline void pressAt (juce::Component& component, int x, int y)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    // Pressure 1, no orientation, rotation or tilt, the component as both event and originator,
    // the press position as the mouse-down position, one click, not dragged.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &component, &component, now, position, now, 1, false);
    // Calls the handler directly, bypassing hit-testing, so the component's own mouseDown runs
    // even where a child covers the point.
    component.mouseDown (event);
}
