/*
 * Tests loudnessTargetFor, which maps a lufs_target choice to a LUFS value for each processing
 * mode, and checks that the processor copies its parameters into its settings at the start of
 * every block.
 */
#include "ProcessorFixture.h"
#include "processor/LoudnessTarget.h"

TEST (LoudnessTarget, MappingInBothModes)
{
    struct Case { float choice; float mono; float stereo; };
    // Stereo targets sit 3 LU below mono. Choice 2.9 gives the same values as 2, so fractional
    // choices are truncated rather than rounded.
    const Case cases[] = { { 0, -14, -17 }, { 1, -16, -19 }, { 2, -23, -26 }, { 3, -27, -30 }, { 2.9f, -23, -26 } };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (loudnessTargetFor (c.choice, ProcessingMode::singleEngine, 99.0f), c.mono) << c.choice;
        EXPECT_FLOAT_EQ (loudnessTargetFor (c.choice, ProcessingMode::perChannel, 99.0f), c.stereo) << c.choice;
    }
    // Choices outside 0–3, including NaN, return the third argument unchanged.
    for (float outside : { -1.0f, 4.0f, 1e9f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_FLOAT_EQ (loudnessTargetFor (outside, ProcessingMode::perChannel, -21.5f), -21.5f) << outside;
}

TEST (ProcessingSettings, RefreshedFromParametersAtEveryBlock)
{
    ProcessorFixture fixture;
    fixture.prepare();
    // Before any block, the settings hold −16 rather than the −23 that the default choice 2 maps
    // to.
    EXPECT_FLOAT_EQ (fixture.processor.getSettings().lufsTarget, -16.0f) << "construction value until the first block";

    fixture.set ("denoising_amount", 100.0f);
    fixture.set ("eq_amount", 0.1f);
    fixture.set ("compressor_amount", 40.0f);
    fixture.set ("loudness_amount", -3.5f);
    fixture.set ("eq_toggle", 0.0f);
    fixture.set ("bypass", 1.0f);
    fixture.set ("autolevel_toggle", 1.0f);
    fixture.set ("lufs_target", 3.0f);
    fixture.set ("comp_expert", 2.0f);
    fixture.set ("loudness_expert", 0.0f);

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    fixture.process (mono);

    const auto& s = fixture.processor.getSettings();
    // Percentages are divided by 100 (100 → 1.0, 0.1 → 0.001, 40 → 0.4), while the loudness value
    // in dB passes through unchanged.
    EXPECT_FLOAT_EQ (s.denoiseAmount, 1.0f);
    EXPECT_FLOAT_EQ (s.eqAmount, 0.001f);
    EXPECT_FLOAT_EQ (s.compressorAmount, 0.4f);
    EXPECT_FLOAT_EQ (s.loudnessAmount, -3.5f);
    EXPECT_FALSE (s.eqOn);
    EXPECT_TRUE (s.denoiseOn);
    EXPECT_TRUE (s.bypass);
    EXPECT_TRUE (s.autoLevel);
    EXPECT_FLOAT_EQ (s.lufsTarget, -27.0f);
    EXPECT_FLOAT_EQ (s.compExpert, 2.0f);
    EXPECT_FLOAT_EQ (s.loudnessExpert, 0.0f);
    EXPECT_FLOAT_EQ (s.compressorThresholdDb, -28.0f);
    EXPECT_FLOAT_EQ (s.compressorRatio, 3.0f);

    // Switching to stereo and preparing again puts the processor in per-channel mode, so the same
    // choice 3 now gives −30 instead of −27.
    fixture.useLayout (juce::AudioChannelSet::stereo());
    fixture.prepare();
    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    fixture.process (stereo);
    EXPECT_FLOAT_EQ (fixture.processor.getSettings().lufsTarget, -30.0f);
}
