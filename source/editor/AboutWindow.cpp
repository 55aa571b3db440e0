#include "editor/AboutWindow.h"

AboutWindow::AboutWindow()
    : juce::DialogWindow ("About", juce::Colour (0xff141414), true, false)
{
}

void AboutWindow::focusLost (FocusChangeType)
{
    // Only a product window made outside the editor matches; the editor
    // creates none with this name.
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        if (active->getName().equalsIgnoreCase ("VoiceBrightener"))
            deleteSelfSoon();
}

void AboutWindow::closeButtonPressed()
{
    delete this;
}

bool AboutWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}

void AboutWindow::deleteSelfSoon()
{
    // Focus callbacks run inside the framework's focus bookkeeping for this
    // very component, so the deletion waits for the next message.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<AboutWindow> (this)]
                                     { delete safeThis.getComponent(); });
}
