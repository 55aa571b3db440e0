/*
 * Pins the processor's parameter list to a table. At each index, the ID, display name, parameter
 * class, range, step, skew and default must match, so any reordering, renaming or range change
 * fails the test. A second test checks that lufs_target snaps fractional values to whole choices.
 */
#include "ProcessorFixture.h"

namespace
{
// Selects which JUCE parameter class the entry must be: AudioParameterFloat, AudioParameterBool or
// AudioParameterInt.
enum class Kind { floating, boolean, integer };

struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    // The interval is compared only for floating entries; for the other kinds only min, max and
    // default are checked.
    float min, max, interval, defaultValue;
};

// Hosts store IDs, names and the index order in projects and automation.
const Expected table[] = {
    { "denoising_amount", "Denoising Amount", Kind::floating, 0, 100, 0.1f, 25 },
    { "eq_amount", "EQ Amoung", Kind::floating, 0, 100, 0.1f, 50 },
    { "compressor_amount", "Compressor Amount", Kind::floating, 0, 100, 0.1f, 25 },
    { "loudness_amount", "Loudness Amount", Kind::floating, -20, 40, 0.1f, 0 },
    { "denoising_toggle", "Denoising Switch", Kind::boolean, 0, 1, 1, 1 },
    { "eq_toggle", "EQ Switch", Kind::boolean, 0, 1, 1, 1 },
    { "compressor_toggle", "Compressor Switch", Kind::boolean, 0, 1, 1, 1 },
    { "loudness_toggle", "Loudness Switch", Kind::boolean, 0, 1, 1, 1 },
    { "autolevel_toggle", "Auto Level Switch", Kind::boolean, 0, 1, 1, 0 },
    { "lufs_target", "LUFS Target", Kind::floating, 0, 3, 1, 2 },
    { "expert_toggle", "Expert Mode", Kind::boolean, 0, 1, 1, 0 },
    { "noise_expert", "Noise Expert", Kind::integer, 0, 2, 1, 1 },
    { "eq_expert", "EQ Expert", Kind::integer, 0, 2, 1, 1 },
    { "comp_expert", "Compressor Expert", Kind::integer, 0, 2, 1, 1 },
    { "loudness_expert", "Loudness Expert", Kind::integer, 0, 2, 1, 1 },
    { "bypass", "Bypass", Kind::boolean, 0, 1, 1, 0 },
    { "link_channels", "Link Channels", Kind::boolean, 0, 1, 1, 1 },
};
} // namespace

TEST (ParameterTable, IdsNamesKindsRangesAndDefaultsInHostOrder)
{
    VocalixAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // A fatal assert, so a count mismatch stops the test before the table is indexed out of
    // bounds.
    ASSERT_EQ (parameters.size(), (int) std::size (table));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = table[index];
        SCOPED_TRACE (expected.id);
        // The cast gives access to paramID and the range, and the following assert stops the test
        // if a parameter lacks them.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, expected.id);
        // A 100-character limit is longer than every name in the table, so the full name is
        // compared.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());

        switch (expected.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr); break;
            case Kind::boolean: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr); break;
            case Kind::integer: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr); break;
        }

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.min);
        EXPECT_FLOAT_EQ (range.end, expected.max);
        // Step and skew are checked only for floats, because bool and int parameters carry their
        // own fixed ranges.
        if (expected.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.interval, expected.interval);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }
        // The default is checked twice: the normalised default mapped back to real units, and the
        // raw value the tree holds after construction.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }
}

TEST (ParameterTable, LufsTargetOnlyTakesWholeChoices)
{
    VocalixAudioProcessor processor;
    auto* parameter = processor.getParameterTree().getParameter ("lufs_target");
    // 1.4 is stored as 1.0, so the range's interval of 1 snaps the value to a whole choice.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (1.4f));
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("lufs_target")->load(), 1.0f);
}
