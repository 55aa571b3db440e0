#include "editor/AboutWindow.h"

AboutWindow::AboutWindow()
    : juce::DialogWindow ("About", juce::Colour (0xff141414), true, false)
{
}

void AboutWindow::focusLost (FocusChangeType)
{
    // Focus passing to one of the window's own links is not leaving it.
    if (holdsFocusedComponent())
        return;

    // Only a product window made outside the editor matches (a standalone
    // app's main window); the editor creates none with this name.
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        if (active->getName().equalsIgnoreCase ("VoiceBrightener"))
            deleteSelfSoon();
}

bool AboutWindow::holdsFocusedComponent() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == this || isParentOf (focused));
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
