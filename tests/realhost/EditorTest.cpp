#include "realhost/RealHostFixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace
{
class Editor : public RealHost {};

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// A DAW installs its own X error handler and thread support; JUCE does so only
// for its standalone apps. Without a handler, Xlib's default one ends the
// process on the first harmless error, such as a window asking for WM_STATE on
// a display with no window manager (as under xvfb-run).
void behaveLikeAnX11Host()
{
    static const bool done = []
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        {
            using InitThreads = int (*)();
            using ErrorHandler = int (*) (void*, void*);
            using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
            if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
                initThreads();
            if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
                setErrorHandler ([] (void*, void*) { return 0; });
        }
        return true;
    }();
    juce::ignoreUnused (done);
}

// A host window around the plug-in's editor, as a DAW's plug-in window.
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor& editor)
        : DocumentWindow ("VoiceBrightener", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setVisible (true);
    }
    ~HostWindow() override { clearContentComponent(); }
};

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

// Users open and close the plug-in window while playback runs, and change
// parameters from the host while it is open.
TEST_P (Editor, OpensAndClosesWhileProcessing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display; CTest runs this under xvfb-run as realhost.EditorsUnderXvfb";
    behaveLikeAnX11Host();

    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 512);

    std::atomic<bool> stop { false }, badOutput { false };
    std::thread audio ([&]
    {
        const int channels = defaultChannels (format());
        const auto source = speechLikeNoise (channels, 48000, 0.5f, 17);
        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        for (int start = 0; ! stop; start = (start + 512) % (48000 - 512))
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, source, c, start, 512);
            plugin->processBlock (block, midi);
            const auto peak = block.getMagnitude (0, 512);
            badOutput = badOutput || ! std::isfinite (peak) || peak > 1.0f;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            pumpMessages (700);
            EXPECT_GT (editor->getWidth(), 100);
            EXPECT_GT (editor->getHeight(), 100);
            EXPECT_EQ (plugin->getActiveEditor(), editor.get());

            setPlain (*plugin, "denoising_amount", 20.0f + 30.0f * (float) round);
            setPlain (*plugin, "expert_toggle", (float) (round % 2));
            pumpMessages (300);
        }
        editor.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        pumpMessages (200);
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (badOutput.load());
    plugin->releaseResources();
}

VB_FOR_EVERY_BUILT_PLUGIN (Editor);
