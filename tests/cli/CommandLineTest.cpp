/*
 * Runs the tool end to end on files written into each test's folder and checks the results from
 * outside. The checks cover length, alignment and format in bypass, float output and the JSON
 * report against libebur128, state saving and reloading, one error per bad input with nothing
 * overwritten, help, non-finite and huge samples, and which stream carries what. Most tests use
 * runTool with merged streams; the last uses ToolProcess to read them apart.
 */
#include "CommandLineFixture.h"

using namespace cli_test;

// With bypass on, the chain is a pure delay, so the compensated output must
// equal the input sample for sample: proof of alignment and length.
TEST_F (CommandLine, OutputIsAlignedWithTheInputAndOfTheSameLength)
{
    // The cases mix formats and channel counts with block sizes of 1 and of 441, which does not
    // divide 7777, so uneven block splits are covered.
    struct Case { const char* in; const char* out; int channels; double rate; int length; juce::StringArray extra; };
    const Case cases[] = {
        { "mono48.wav", "mono48-out.wav", 1, 48000, 20000, {} },
        { "stereo44.wav", "stereo44-out.wav", 2, 44100, 7777, { "--block-size", "441" } },
        { "mono48.flac", "mono48-out.flac", 1, 48000, 5000, {} },
        { "stereo48.aiff", "stereo48-out.aiff", 2, 48000, 9000, { "--block-size", "1" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        // The same signal is written, then read back as original, so the comparison uses the
        // 24-bit file's samples, not the floats before quantisation.
        const auto input = testSignal (c.channels, c.length, c.rate);
        ASSERT_TRUE (writeAudio (folder.getChildFile (c.in), input, c.rate));
        juce::StringArray arguments { "--quiet", "--set", "bypass=1" };
        arguments.addArray (c.extra);
        arguments.addArray ({ path (c.in), path (c.out) });
        const auto result = runTool (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto original = readAudio (folder.getChildFile (c.in));
        const auto processed = readAudio (folder.getChildFile (c.out));
        ASSERT_EQ (processed.buffer.getNumChannels(), c.channels);
        // The output must match the input's length exactly: the delay is removed, not appended.
        ASSERT_EQ (processed.buffer.getNumSamples(), c.length);
        EXPECT_EQ (processed.sampleRate, c.rate);
        EXPECT_EQ (processed.formatName, original.formatName);
        // Without --float the output is expected at 24 bits.
        EXPECT_EQ (processed.bits, 24u);
        // The stream's first 1024 samples are faded in by the first analysis
        // window; from there on the output is the input, sample for sample.
        float worst = 0.0f;
        // Samples before 1024 are left out; the 1e-4 tolerance is far above one 24-bit step of
        // about 1.2e-7.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 1024; i < c.length; ++i)
                worst = std::max (worst, std::abs (processed.buffer.getSample (ch, i) - original.buffer.getSample (ch, i)));
        EXPECT_LT (worst, 1e-4f);
    }
}

TEST_F (CommandLine, FloatOutputAndReport)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), testSignal (2, 48000, 48000), 48000));
    const auto result = runTool ({ "--quiet", "--float", "--report", path ("report.json"), path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // --float asks for float samples, seen here as 32 bits per sample read back.
    EXPECT_EQ (readAudio (folder.getChildFile ("out.wav")).bits, 32u);

    const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
    ASSERT_TRUE (report.isObject());
    EXPECT_EQ ((int) report["channels"], 2);
    // The latency the report gives is pinned to 3120 samples, so any change in the chain's delay
    // fails here.
    EXPECT_EQ ((int) report["latency_samples"], 3120);
    const double inputLoudness = report["input"]["integrated_lufs"];
    // Mean square 0.005 per channel, 0.01 for the pair, so 10 log10 0.01 = -20 before
    // K-weighting's small offset.
    EXPECT_NEAR (inputLoudness, -20.0 - 3.0 + 3.0 - 0.0, 3.0); // two 0.1 sines: about -20 LUFS
    // A sample peak of 0.1 is 20 log10 0.1 = -20 dBFS.
    EXPECT_NEAR ((double) report["input"]["sample_peak_dbfs"], -20.0, 0.1);
    // Only the type is checked here; the value is compared with libebur128 below.
    EXPECT_TRUE (report["output"]["integrated_lufs"].isDouble() || report["output"]["integrated_lufs"].isVoid());

    // The figures are libebur128's own for the samples read and written (a
    // float output holds exactly the samples the tool measured).
    const auto input = readAudio (folder.getChildFile ("in.wav"));
    const auto output = readAudio (folder.getChildFile ("out.wav"));
    for (const auto& [side, audio] : { std::pair { "input", &input }, std::pair { "output", &output } })
    {
        SCOPED_TRACE (side);
        const auto measured = measure (audio->buffer, audio->sampleRate);
        // The 1e-9 tolerance demands libebur128's own figure for the same samples, not just a
        // close estimate.
        EXPECT_NEAR ((double) report[side]["integrated_lufs"], measured.integratedLufs, 1.0e-9);
        EXPECT_NEAR ((double) report[side]["sample_peak_dbfs"], measured.samplePeakDb, 1.0e-9);
    }
}

TEST_F (CommandLine, StateSavedAndLoaded)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), testSignal (1, 4800, 48000), 48000));
    auto first = runTool ({ "--quiet", "--set", "eq_amount=80", "--set", "lufs_target=0", "--save-state", path ("preset.state"),
                            path ("in.wav"), path ("a.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    juce::MemoryBlock state;
    ASSERT_TRUE (folder.getChildFile ("preset.state").loadFileAsData (state));
    // The first 8 bytes and the last byte are skipped and the rest searched as text for the
    // parameter and its saved value.
    EXPECT_TRUE (juce::String (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9).contains ("eq_amount\" value=\"80"));

    auto second = runTool ({ "--quiet", "--state", path ("preset.state"), "--save-state", path ("copy.state"), path ("in.wav"), path ("b.wav") });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    juce::MemoryBlock copy;
    ASSERT_TRUE (folder.getChildFile ("copy.state").loadFileAsData (copy));
    // Loading a state and saving it again must give the same bytes, so the round trip neither
    // loses nor adds anything.
    EXPECT_EQ (copy, state);
}

TEST_F (CommandLine, BadInputGetsOneClearErrorAndLosesNothing)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("good.wav"), testSignal (1, 4800, 48000), 48000));
    // A zero-length buffer gives a well-formed file with no samples.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("empty.wav"), juce::AudioBuffer<float> (1, 0), 48000));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("three.wav"), testSignal (3, 4800, 48000), 48000));
    ASSERT_TRUE (folder.getChildFile ("text.wav").replaceWithText ("this is not audio at all"));
    ASSERT_TRUE (folder.getChildFile ("bad.state").replaceWithText ("nope"));
    // existing.wav is the output of most cases and must still read "keep me" after each one.
    ASSERT_TRUE (folder.getChildFile ("existing.wav").replaceWithText ("keep me"));
    // link.wav is a symbolic link to good.wav, for catching an overwrite of the input under
    // another name.
    ASSERT_TRUE (folder.getChildFile ("good.wav").createSymbolicLink (folder.getChildFile ("link.wav"), true));

    struct Case { const char* name; juce::StringArray arguments; const char* message; };
    const Case cases[] = {
        { "missing input", { path ("nothing.wav"), path ("existing.wav") }, "not found" },
        { "not audio", { path ("text.wav"), path ("existing.wav") }, "not a readable" },
        { "empty file", { path ("empty.wav"), path ("existing.wav") }, "no audio" },
        { "three channels", { path ("three.wav"), path ("existing.wav") }, "mono and stereo" },
        { "output is the input", { path ("good.wav"), path ("good.wav") }, "overwrite the input" },
        { "output is the input through a link", { path ("good.wav"), path ("link.wav") }, "overwrite the input" },
        { "missing output folder", { path ("good.wav"), path ("no/such/folder/out.wav") }, "folder does not exist" },
        { "unknown output format", { path ("good.wav"), path ("existing.mp3") }, "must end in" },
        { "unknown parameter", { "--set", "volume=3", path ("good.wav"), path ("existing.wav") }, "unknown parameter" },
        { "out of range", { "--set", "denoising_amount=101", path ("good.wav"), path ("existing.wav") }, "outside" },
        { "not a number", { "--set", "eq_amount=loud", path ("good.wav"), path ("existing.wav") }, "not a number" },
        { "fractional choice", { "--set", "lufs_target=1.5", path ("good.wav"), path ("existing.wav") }, "whole number" },
        { "bad state", { "--state", path ("bad.state"), path ("good.wav"), path ("existing.wav") }, "not a VoiceBrightener state" },
        { "unknown option", { "--loud", path ("good.wav"), path ("existing.wav") }, "unknown option" },
        { "one file only", { path ("good.wav") }, "expected an INPUT and an OUTPUT" },
        { "bad block size", { "--block-size", "0", path ("good.wav"), path ("existing.wav") }, "--block-size" },
        { "float to FLAC", { "--float", path ("good.wav"), path ("existing.flac") }, "--float" },
    };

    const auto goodBefore = folder.getChildFile ("good.wav").loadFileAsString();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = runTool (c.arguments);
        // Every case must exit 1, print its own message with the tool's name as prefix, and leave
        // existing.wav untouched.
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_TRUE (result.output.contains ("voicebrightener: ")) << result.output;
        EXPECT_EQ (folder.getChildFile ("existing.wav").loadFileAsString(), "keep me");
    }
    // good.wav stays byte for byte the same, even in the two cases that name it as output.
    EXPECT_EQ (folder.getChildFile ("good.wav").loadFileAsString(), goodBefore);
    // The float-to-FLAC case must fail before it creates its output.
    EXPECT_FALSE (folder.getChildFile ("existing.flac").exists());

    // No temporary files are left behind by the failures.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 7);
}

TEST_F (CommandLine, HelpExitsZero)
{
    const auto result = runTool ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains ("Usage: voicebrightener"));
}

TEST_F (CommandLine, NonFiniteAndHugeSamplesAreTamed)
{
    auto input = testSignal (1, 24000, 48000);
    // The NaN and the infinity are the 2 non-finite samples the message must count; the run of
    // 1e30 is finite and only has to come out within ±1.
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (0, 2000, std::numeric_limits<float>::infinity());
    for (int i = 5000; i < 5100; ++i)
        input.setSample (0, i, 1.0e30f);
    // 32 bits per sample, because 24-bit integers could not hold NaN, infinity or 1e30.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("wild.wav"), input, 48000, 32));

    // No --quiet here, so the warning about non-finite samples reaches the merged output.
    const auto result = runTool ({ "--float", path ("wild.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("2 non-finite input samples")) << result.output;
    const auto output = readAudio (folder.getChildFile ("out.wav"));
    // Every output sample, including those at and after the bad inputs, must be finite and within
    // ±1.
    for (int i = 0; i < output.buffer.getNumSamples(); ++i)
    {
        const float sample = output.buffer.getSample (0, i);
        ASSERT_TRUE (std::isfinite (sample)) << i;
        ASSERT_LE (std::abs (sample), 1.0f) << i;
    }
}

// Standard output is the user's: nothing there unless asked for (--report -),
// and the model loader speaks on standard error only with --verbose.
TEST_F (CommandLine, StandardOutputCarriesOnlyWhatIsAskedFor)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), testSignal (1, 4800, 48000), 48000));
    // modelMessages says whether "Model" must appear on standard error; jsonOnStandardOutput says
    // whether standard output must hold the report.
    struct Case { const char* name; juce::StringArray arguments; bool modelMessages; bool jsonOnStandardOutput; };
    const Case cases[] = {
        { "default", {}, false, false },
        { "verbose", { "--verbose" }, true, false },
        { "report to standard output", { "--report", "-" }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arguments = c.arguments;
        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        // ToolProcess keeps the two streams in separate files, which runTool's merged output
        // cannot.
        ToolProcess tool (arguments, folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt"));
        ASSERT_EQ (tool.wait(), 0);
        const auto standardOutput = folder.getChildFile ("stdout.txt").loadFileAsString();
        const auto standardError = folder.getChildFile ("stderr.txt").loadFileAsString();
        EXPECT_EQ (standardError.contains ("Model"), c.modelMessages) << standardError;
        // The speed summary goes to standard error in every case, the default included.
        EXPECT_TRUE (standardError.contains ("x real time")) << "the summary gives the speed";
        if (c.jsonOnStandardOutput)
            EXPECT_EQ ((int) juce::JSON::parse (standardOutput)["channels"], 1) << standardOutput;
        else
            EXPECT_TRUE (standardOutput.isEmpty()) << standardOutput;
    }
}
