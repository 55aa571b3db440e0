/*
 * Checks through the real host wrapper that plug-in state survives a save and a restore into a
 * fresh instance, and that automation, state restores and processing running at the same time keep
 * the audio finite and within full scale. The state test sets non-default plain values, lets one
 * block carry them in, captures the state and restores it into a second instance that was changed
 * first; all table parameters and the latency must then match. The thread test runs an audio
 * thread, an automation thread and the message thread together for about three seconds, sharing
 * atomic flags for stopping, bad output and the block count.
 */
#include "realhost/RealHostFixture.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
class State : public RealHost {};
class Threads : public RealHost {};

// The buffer has at least one channel even if the host reports no inputs; it holds silence and
// serves only to carry pending changes.
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    // LV2 hosts deliver parameter changes and restored state with the next block.
    juce::AudioBuffer<float> block (juce::jmax (1, plugin.getTotalNumInputChannels()), 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
}

// Each value differs from its table default (for example eq_amount 80 against 50), so a restore
// that falls back to defaults shows.
const std::pair<const char*, float> savedValues[] = {
    { "denoising_amount", 62.3f }, { "eq_amount", 80.0f },       { "compressor_amount", 0.0f },
    { "loudness_amount", -7.5f },  { "eq_toggle", 0.0f },        { "loudness_toggle", 0.0f },
    { "lufs_target", 3.0f },       { "expert_toggle", 1.0f },    { "noise_expert", 2.0f },
    { "comp_expert", 0.0f },       { "link_channels", 0.0f },
};
} // namespace

// Saving a project and reopening it: the host asks the plug-in for its state,
// stores it, and hands it to a new instance whose parameters then match.
TEST_P (State, SavedAndRestoredThroughTheHost)
{
    auto saved = load();
    ASSERT_NE (saved, nullptr);
    prepare (*saved, 48000.0, 512);
    for (const auto& [id, value] : savedValues)
        setPlain (*saved, id, value);
    // Lets LV2 builds take the new values before the state is captured.
    runOneBlock (*saved);

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    prepare (*restored, 48000.0, 512);
    setPlain (*restored, "denoising_amount", 3.0f);   // the new instance was already touched
    setPlain (*restored, "bypass", 1.0f);
    // Processed so the stray values are really in place before the restore has to overwrite them.
    runOneBlock (*restored);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // The restored state reaches LV2 builds only with the next block, so one more block runs
    // before comparing.
    runOneBlock (*restored);

    // Covers every table parameter, bypass included: the saved instance left it at 0, so the
    // restore must undo the 1.0 set above.
    for (const auto& expected : expectedParameters)
        EXPECT_NEAR (plainValue (*restored, expected.id), plainValue (*saved, expected.id), 1.0e-3f) << expected.id;
    // Also checks the literal values, since matching the saved instance alone would pass if
    // neither had taken them.
    for (const auto& [id, value] : savedValues)
        EXPECT_NEAR (plainValue (*restored, id), value, 1.0e-3f) << id;
    EXPECT_EQ (restored->getLatencySamples(), saved->getLatencySamples());
}

// Hosts automate from their own threads and restore presets on the message
// thread while audio runs; the plug-in itself writes the automatic gain into
// "loudness_amount". None of this may disturb the audio.
TEST_P (Threads, ParameterChangesAndRestoresWhileProcessing)
{
    const int channels = channelCounts().back();
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (useChannels (*plugin, channels));
    // Set before prepare, so during processing the plug-in itself writes loudness_amount while the
    // other threads also touch it.
    setPlain (*plugin, "autolevel_toggle", 1.0f);
    prepare (*plugin, 48000.0, 512);

    // Shared by all three threads; badOutput only ever goes from false to true.
    std::atomic<bool> stop { false }, badOutput { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        const auto source = speechLikeNoise (channels, 48000, 0.5f, 11);
        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        // start moves in steps of 512 modulo 47488, so it stays below 47488 and start + 512 never
        // passes the 48000-sample source; only stop ends the loop.
        for (int start = 0; ! stop; start = (start + 512) % (48000 - 512))
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, source, c, start, 512);
            plugin->processBlock (block, midi);
            for (int c = 0; c < channels; ++c)
                if (const auto peak = block.getMagnitude (c, 0, 512); ! std::isfinite (peak) || peak > 1.0f)
                    badOutput = true;
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        // Fixed seed, so the order of parameters and values is the same on each run; bypass is
        // never automated.
        juce::Random random (3);
        while (! stop)
        {
            const auto& expected = expectedParameters[random.nextInt ((int) std::size (expectedParameters))];
            if (juce::String (expected.id) != "bypass")
            {
                auto& hosted = parameter (*plugin, expected.id);
                // Each change is bracketed by a gesture, the way host automation sends it.
                hosted.beginChangeGesture();
                hosted.setValueNotifyingHost (random.nextFloat());
                hosted.endChangeGesture();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // Message-thread loop: each pass captures the state, pumps messages for 100 ms, restores it
    // and pumps again, so about seven restores happen in three seconds.
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    // Both threads are joined before their counters are read.
    stop = true;
    audio.join();
    automation.join();

    std::cout << formatLabel (format()) << ": " << blocks.load() << " blocks processed meanwhile\n";
    // Fewer than 21 blocks would mean audio hardly ran alongside the restores, and the test would
    // prove little.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_FALSE (badOutput.load()) << "non-finite or over-full-scale output";
    plugin->releaseResources();
}

VB_FOR_EVERY_BUILT_PLUGIN (State);
VB_FOR_EVERY_BUILT_PLUGIN (Threads);
