/*
 * Checks that setParametersFixed(true) leaves linked-stereo output identical to the normal path.
 * Each case renders three seconds of two different speech-like signals through a fresh stereo
 * processor twice, once with the flag and once without, block by block at 48 kHz, then counts the
 * samples that differ. The cases cover the defaults and several settings that change which stages
 * run.
 */
#include "ProcessorFixture.h"
#include "dynamics/TestSignals.h"

#include <memory>

// An offline caller that keeps the parameters fixed lets the processor skip
// the mid engine's own audio in linked stereo; the output must not change by
// a single bit, whatever the settings.
TEST (FixedParameters, LinkedStereoOutputIsTheSameToTheLastBit)
{
    constexpr double rate = 48000.0;
    const auto left = testsignals::speechLike (rate, (int) (3.0 * rate), 3);
    const auto right = testsignals::speechLike (rate, (int) (3.0 * rate), 4);

    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Case> cases = {
        { "defaults", {} },
        { "fixed loudness gain", { { "loudness_amount", 6.0f } } },
        { "noise reduction off", { { "denoising_toggle", 0.0f } } },
        { "automatic level on", { { "autolevel_toggle", 1.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto render = [&] (bool fixed)
        {
            // A new fixture for each render, so both runs start from the same state and neither
            // inherits the other's history.
            auto fixture = std::make_unique<ProcessorFixture>();
            fixture->useLayout (juce::AudioChannelSet::stereo());
            for (const auto& [id, value] : c.settings)
                fixture->set (id, value);
            // The flag and the settings are applied before prepare, so one mode holds for the
            // whole render.
            fixture->processor.setParametersFixed (fixed);
            fixture->prepare (rate, 512);
            juce::AudioBuffer<float> output (2, (int) left.size());
            juce::AudioBuffer<float> block (2, 512);
            // Only whole 512-sample blocks are processed, and each one is copied out before the
            // next overwrites the shared block buffer.
            for (int position = 0; position + 512 <= output.getNumSamples(); position += 512)
            {
                for (int i = 0; i < 512; ++i)
                {
                    block.setSample (0, i, left[(size_t) (position + i)]);
                    block.setSample (1, i, right[(size_t) (position + i)]);
                }
                fixture->process (block);
                for (int channel = 0; channel < 2; ++channel)
                    output.copyFrom (channel, position, block, channel, 0, 512);
            }
            return output;
        };
        const auto reference = render (false);
        const auto skipping = render (true);
        int differing = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                differing += reference.getSample (channel, i) != skipping.getSample (channel, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        // Rules out the two renders matching only because both came out silent.
        EXPECT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f) << "the output carries the speech";
    }
}
