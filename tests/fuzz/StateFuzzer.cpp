// libFuzzer target: arbitrary bytes as a saved state. After each input every
// parameter must be finite and in range, the state saved next must restore
// to the same values, and a known blob must still restore exactly.
#include "processor/StateBlob.h"
#include "processor/VocalixAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

std::vector<float> rawValues (VocalixAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = processor.getParameterTree().getRawParameterValue (ranged->getParameterID())->load();
        const auto range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("a parameter is not finite or out of its range");
        values.push_back (value);
    }
    return values;
}

void restore (VocalixAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// One processor for the whole run (building one loads the models), kept
// alive to the end, and a saved state with every value off its default.
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    VocalixAudioProcessor processor;
    juce::MemoryBlock knownBlob;
    std::vector<float> knownValues;
    juce::ValueTree knownTree; // the tree object the known blob's restore put in place

    Harness()
    {
        auto& tree = processor.getParameterTree();
        const std::pair<const char*, float> values[] = {
            { "denoising_amount", 61.5f }, { "eq_amount", 12.3f },   { "compressor_amount", 80.0f },
            { "loudness_amount", -4.5f },  { "eq_toggle", 0.0f },    { "autolevel_toggle", 1.0f },
            { "lufs_target", 0.0f },       { "noise_expert", 2.0f }, { "bypass", 1.0f },
            { "link_channels", 0.0f },
        };
        for (const auto& [id, value] : values)
        {
            auto* parameter = tree.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.getStateInformation (knownBlob);
        restore (processor, knownBlob);
        knownValues = rawValues (processor);
        knownTree = tree.state;
    }
};
} // namespace

namespace
{
Harness* harness = nullptr; // never destroyed: JUCE's singletons outlive main
}

// Once, before the first input and outside its time limit: building the
// processor loads the models, which takes seconds with the sanitizers on.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = harness->processor;

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;
    processor.setStateInformation (data, (int) size);
    const auto afterInput = rawValues (processor);

    // Most inputs are refused: the tree is then still the one the known blob
    // put in place, whose save and restore were checked when it was.
    if (processor.getParameterTree().state == harness->knownTree)
    {
        if (afterInput != harness->knownValues)
            fail ("a refused input changed a parameter");
        return 0;
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (StateBlob::read (saved.getData(), (int) saved.getSize()) == nullptr)
        fail ("the state saved after this input is not a valid blob");
    restore (processor, saved);
    if (rawValues (processor) != afterInput)
        fail ("the state saved after this input does not restore the same values");

    restore (processor, harness->knownBlob);
    if (rawValues (processor) != harness->knownValues)
        fail ("a known blob no longer restores exactly");
    harness->knownTree = processor.getParameterTree().state;
    return 0;
}
