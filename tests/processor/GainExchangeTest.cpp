/*
 * Tests how the loudness gain in dB moves between the loudness_amount parameter and each engine's
 * autoLevelGainDb atomic. With automatic level off, the next processed block pushes the parameter
 * value into all three engines. With it on, publishAutomaticGain copies the leading engine's gain
 * back into the parameter, clamped to its range. The last test runs processing, parameter
 * automation and publishing on separate threads.
 */
#include "ProcessorFixture.h"

#include <thread>

TEST (GainExchange, ManualGainReachesEveryEngineBeforeProcessing)
{
    ProcessorFixture fixture;
    fixture.prepare();
    // Set after prepare, yet the value still reaches the engines on the next block.
    fixture.set ("autolevel_toggle", 0.0f);
    fixture.set ("loudness_amount", 6.0f);
    juce::AudioBuffer<float> buffer (1, 128);
    buffer.clear();
    fixture.process (buffer);
    for (auto* engine : { &fixture.processor.monoEngine, &fixture.processor.leftEngine, &fixture.processor.rightEngine })
        EXPECT_FLOAT_EQ (engine->autoLevelGainDb.load(), 6.0f);
}

TEST (GainExchange, AutomaticGainOfTheLeadingEngineReachesTheParameter)
{
    struct Case { const char* name; bool stereo; bool link; float monoGain; float rightGain; float expected; };
    // The right engine leads on a stereo layout and the mono engine on a mono one, whether or not
    // channels are linked; 55 dB lies above loudness_amount's maximum of 40 and comes back as 40.
    const Case cases[] = {
        { "stereo shows the right engine", true, true, 1.0f, 7.5f, 7.5f },
        { "mono shows the mono engine", false, true, -4.2f, 9.0f, -4.2f },
        { "mono unlinked shows the mono engine", false, false, 3.3f, 9.0f, 3.3f },
        { "clamped to the parameter range", false, true, 55.0f, 0.0f, 40.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture fixture;
        if (c.stereo)
            fixture.useLayout (juce::AudioChannelSet::stereo());
        fixture.set ("link_channels", c.link ? 1.0f : 0.0f);
        fixture.set ("autolevel_toggle", 1.0f);
        fixture.prepare();
        // Written straight into the atomics so the expected gain is known in advance.
        fixture.processor.monoEngine.autoLevelGainDb = c.monoGain;
        fixture.processor.rightEngine.autoLevelGainDb = c.rightGain;

        // An empty block exchanges the gain without running the engines.
        juce::AudioBuffer<float> buffer (c.stereo ? 2 : 1, 0);
        fixture.process (buffer);
        // Processing only hands the gain over; this call on the test's thread writes it into the
        // parameter.
        fixture.processor.publishAutomaticGain();
        EXPECT_NEAR (fixture.get ("loudness_amount"), c.expected, 0.05f);
    }
}

// The audio thread never touches the parameter tree: it hands the gain over
// through atomics, and the message thread applies it. Run under
// ThreadSanitizer (VB_SANITIZE_THREAD=ON) this shows no data race.
TEST (GainExchange, HandOffWhileOtherThreadsChangeParameters)
{
    ProcessorFixture fixture;
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.set ("autolevel_toggle", 1.0f);
    fixture.prepare (48000, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 400; ++block)
        {
            buffer.clear();
            // Cycles from −10 to 29 dB, all inside the parameter's −20 to 40 range, so clamping
            // never alters the value.
            fixture.processor.rightEngine.autoLevelGainDb = (float) (block % 40) - 10.0f;
            fixture.process (buffer);
        }
        running = false;
    });
    std::thread automation ([&]
    {
        auto* parameter = fixture.processor.getParameterTree().getParameter ("denoising_amount");
        // Keeps writing another parameter for as long as the audio thread runs, so the writes
        // overlap the hand-off.
        for (int i = 0; running; ++i)
            parameter->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });

    // The test's own thread acts as the message thread, publishing and pumping the dispatch loop
    // for 1 ms at a time.
    while (running)
    {
        fixture.processor.publishAutomaticGain();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    audio.join();
    automation.join();
    // One last publish after both threads have joined picks up the final block's gain: 399 % 40 −
    // 10 = 29 dB.
    fixture.processor.publishAutomaticGain();
    EXPECT_NEAR (fixture.get ("loudness_amount"), (float) (399 % 40) - 10.0f, 0.05f);
}
