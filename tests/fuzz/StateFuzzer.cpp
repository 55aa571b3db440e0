// libFuzzer target: arbitrary bytes as a saved state. After each input every
// parameter must be finite and in range, the state saved next must restore
// to the same values, and a known blob must still restore exactly.
#include "processor/StateBlob.h"
#include "processor/VocalixAudioProcessor.h"

#include <atomic>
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

// Where each parameter's value lives and the range it must stay in, looked up
// once: the processor's parameters never change, and looking them up by name
// for every input took a tenth of the run.
struct ParameterView
{
    std::atomic<float>* value;
    juce::NormalisableRange<float> range;
};

std::vector<ParameterView> viewParameters (VocalixAudioProcessor& processor)
{
    std::vector<ParameterView> views;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        views.push_back ({ processor.getParameterTree().getRawParameterValue (ranged->getParameterID()),
                           ranged->getNormalisableRange() });
    }
    return views;
}

std::vector<float> rawValues (const std::vector<ParameterView>& parameters)
{
    std::vector<float> values;
    values.reserve (parameters.size());
    for (const auto& parameter : parameters)
    {
        const auto value = parameter.value->load();
        if (! std::isfinite (value) || value < parameter.range.start || value > parameter.range.end)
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
    std::vector<ParameterView> parameters = viewParameters (processor);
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
        knownValues = rawValues (parameters);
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
    const auto afterInput = rawValues (harness->parameters);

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
    if (rawValues (harness->parameters) != afterInput)
        fail ("the state saved after this input does not restore the same values");

    restore (processor, harness->knownBlob);
    if (rawValues (harness->parameters) != harness->knownValues)
        fail ("a known blob no longer restores exactly");
    harness->knownTree = processor.getParameterTree().state;
    return 0;
}
