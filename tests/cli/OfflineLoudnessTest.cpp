#include "CommandLineFixture.h"
#include "dynamics/TestSignals.h"

#include <juce_graphics/juce_graphics.h>

using namespace cli_test;

namespace
{
juce::AudioBuffer<float> speechLikeClip (int channels, double seconds, float gainDb, std::uint32_t seed)
{
    constexpr double rate = 48000.0;
    const auto samples = testsignals::speechLike (rate, (int) (seconds * rate), seed);
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, samples[(size_t) i] * juce::Decibels::decibelsToGain (gainDb));
    return buffer;
}

class OfflineLoudness : public CommandLine
{
};
} // namespace

// The automatic level is measured in before the render starts, so even a
// clip of a few seconds, far from the target, comes out on it.
TEST_F (OfflineLoudness, ShortClipsLandOnTheTarget)
{
    struct Case { const char* name; int channels; double seconds; float gainDb; int choice; double targetLufs; };
    const Case cases[] = {
        { "3 s quiet mono to -16", 1, 3.0, -20.0f, 1, -16.0 },
        { "5 s loud mono to -23", 1, 5.0, 6.0f, 2, -23.0 },
        { "4 s quiet stereo to -16", 2, 4.0, -14.0f, 1, -16.0 },
        { "8 s mono to -23", 1, 8.0, -8.0f, 2, -23.0 },
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeAudio (folder.getChildFile ("clip.wav"), speechLikeClip (c.channels, c.seconds, c.gainDb, seed++), 48000));
        const auto result = runTool ({ "--quiet", "--set", "autolevel_toggle=1", "--set", "lufs_target=" + juce::String (c.choice),
                                       path ("clip.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto output = readAudio (folder.getChildFile ("out.wav"));
        EXPECT_NEAR (measure (output.buffer, output.sampleRate).integratedLufs, c.targetLufs, 1.0);
    }
}

// A long recording whose level steps by 8 dB and stays there (the session
// resumed at another gain) would take the real-time controller most of a
// minute to follow; the tool finds the step and starts the controller afresh
// there, so the stretch after it is on the target too.
TEST_F (OfflineLoudness, LevelStepsInLongFilesAreFollowed)
{
    constexpr double rate = 48000.0;
    const auto speech = testsignals::speechLike (rate, (int) (9.7 * rate), 21);
    auto stepped = [&] (double seconds, double stepAtSeconds, float beforeDb, float afterDb)
    {
        juce::AudioBuffer<float> buffer (1, (int) (seconds * rate));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, speech[(size_t) i % speech.size()]
                                        * juce::Decibels::decibelsToGain (i < stepAtSeconds * rate ? beforeDb : afterDb));
        return buffer;
    };
    struct Case { const char* name; float beforeDb; float afterDb; int choice; double targetLufs; };
    const Case cases[] = {
        { "8 dB up, to -23", -12.0f, -4.0f, 2, -23.0 },
        { "8 dB down, to -16", -6.0f, -14.0f, 1, -16.0 },
    };
    constexpr double seconds = 45.0, stepAtSeconds = 20.0, judgedSeconds = 20.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeAudio (folder.getChildFile ("long.wav"), stepped (seconds, stepAtSeconds, c.beforeDb, c.afterDb), rate));
        const auto result = runTool ({ "--quiet", "--set", "autolevel_toggle=1", "--set", "lufs_target=" + juce::String (c.choice),
                                       "--report", path ("report.json"), path ("long.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto output = readAudio (folder.getChildFile ("out.wav"));
        const int judged = (int) (judgedSeconds * rate);
        juce::AudioBuffer<float> ending (1, judged);
        ending.copyFrom (0, 0, output.buffer, 0, output.buffer.getNumSamples() - judged, judged);
        EXPECT_NEAR (measure (ending, rate).integratedLufs, c.targetLufs, 1.5);

        const auto restarts = juce::JSON::parse (folder.getChildFile ("report.json"))["automatic_level_restarts"];
        ASSERT_EQ (restarts.size(), 1) << "one step, found once";
        EXPECT_NEAR ((double) restarts[0]["seconds"], stepAtSeconds, 0.5);
    }
}

// The look-ahead stage holds the true peak under the ceiling as a BS.1770
// meter measures it, and changes nothing where the signal stays below it.
TEST_F (OfflineLoudness, TruePeakCeilingHolds)
{
    // Speech with a strong high tone, pushed hard into the processor's
    // sample-based limiter and clipper, whose output then peaks between
    // samples well above its sample peak.
    auto clip = speechLikeClip (2, 4.0, 0.0f, 11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clip.getNumSamples(); ++i)
            clip.addSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 11990.0 * i / 48000.0));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("hot.wav"), clip, 48000));
    const juce::StringArray common { "--quiet", "--set", "loudness_amount=20", path ("hot.wav") };

    auto unlimitedArguments = common;
    unlimitedArguments.add (path ("free.wav"));
    ASSERT_EQ (runTool (unlimitedArguments).exitCode, 0);
    const auto unlimited = readAudio (folder.getChildFile ("free.wav"));
    const auto unlimitedPeak = measure (unlimited.buffer, 48000).truePeakDb;

    ASSERT_GT (unlimitedPeak, -1.0) << "the test signal must need the limiter";
    for (double ceiling : { -1.0, -2.5 })
    {
        SCOPED_TRACE (ceiling);
        auto arguments = common;
        arguments.addArray ({ "--true-peak", juce::String (ceiling), "--report", path ("report.json"), path ("limited.wav") });
        const auto result = runTool (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto limited = readAudio (folder.getChildFile ("limited.wav"));
        ASSERT_EQ (limited.buffer.getNumSamples(), clip.getNumSamples());
        const auto measured = measure (limited.buffer, 48000);
        EXPECT_LE (measured.truePeakDb, ceiling);
        EXPECT_GT (measured.truePeakDb, ceiling - 0.5) << "limits to the ceiling, not far below";
        const double reported = juce::JSON::parse (folder.getChildFile ("report.json"))["output"]["true_peak_dbtp"];
        EXPECT_NEAR (reported, measured.truePeakDb, 0.01);
    }

    // A ceiling above every peak leaves the audio as it was, aligned.
    auto arguments = common;
    arguments.addArray ({ "--true-peak", "0", path ("untouched.wav") });
    ASSERT_EQ (runTool (arguments).exitCode, 0);
    const auto untouched = readAudio (folder.getChildFile ("untouched.wav"));
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clip.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (untouched.buffer.getSample (c, i) - unlimited.buffer.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-6f);
}

TEST_F (OfflineLoudness, PictureIsWrittenWithItsSize)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("clip.wav"), speechLikeClip (1, 3.0, 0.0f, 5), 48000));
    const auto result = runTool ({ "--quiet", "--set", "autolevel_toggle=1", "--plot", path ("picture.png"), path ("clip.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("picture.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 860);
}
