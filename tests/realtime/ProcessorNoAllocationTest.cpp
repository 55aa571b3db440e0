// The host's audio thread must never wait on the allocator: once prepared,
// the whole processor (every engine, both networks, every stage) processes
// blocks without a single heap allocation, in every mode and at every rate.
#include "processor/VocalixAudioProcessor.h"
#include "support/allocation/AllocationCounter.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
// One configuration: host rate, channel count, link and automatic-level switches, and the block
// size given both to prepareToPlay and to every block.
struct Case
{
    const char* name;
    double rate;
    int channels;
    bool link;
    bool autoLevel;
    int blockSize;
};

// offset is the block's first absolute sample, so the signal runs on across blocks; adding the
// channel index to the phase makes stereo channels differ.
void fill (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (offset + i) + (float) c) + 0.01f * std::sin (1.7f * (float) (offset + i)));
}
} // namespace

TEST (ProcessorNoAllocation, EveryModeAndRate)
{
    // 96 and 22.05 kHz run through conversion; block sizes such as 441, 333 and 10000 go beyond
    // the usual 512.
    const Case cases[] = {
        { "mono 48 kHz", 48000, 1, true, false, 512 },
        { "linked stereo 48 kHz, automatic level", 48000, 2, true, true, 480 },
        { "unlinked stereo 44.1 kHz", 44100, 2, false, false, 441 },
        { "mono 96 kHz (converted)", 96000, 1, true, true, 1000 },
        { "stereo 22.05 kHz (converted)", 22050, 2, true, false, 333 },
        { "long host blocks", 48000, 2, true, false, 10000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = std::make_unique<VocalixAudioProcessor>();
        const auto set = c.channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The test stops for this case if the processor refuses the layout, since nothing else
        // would be meaningful.
        ASSERT_TRUE (processor->setBusesLayout (layout));
        auto& tree = processor->getParameterTree();
        tree.getParameter ("link_channels")->setValueNotifyingHost (c.link ? 1.0f : 0.0f);
        // Switches are set before prepareToPlay so the prepared state already matches the case.
        tree.getParameter ("autolevel_toggle")->setValueNotifyingHost (c.autoLevel ? 1.0f : 0.0f);
        processor->prepareToPlay (c.rate, c.blockSize);

        juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
        juce::MidiBuffer midi;
        fill (buffer, 0);
        processor->processBlock (buffer, midi); // first block: lazy first-use work is allowed

        // Counting starts only after the first block, so later allocations cannot hide behind
        // first-use work.
        ScopedAllocationCount allocations;
        // Blocks 1 to 39; blocks 10, 20 and 30 also run processBlockBypassed, so the bypassed path
        // is counted too.
        for (int block = 1; block < 40; ++block)
        {
            fill (buffer, block * c.blockSize);
            processor->processBlock (buffer, midi);
            if (block % 10 == 0)
                processor->processBlockBypassed (buffer, midi);
        }
        EXPECT_EQ (allocations.count(), 0);
    }
}
