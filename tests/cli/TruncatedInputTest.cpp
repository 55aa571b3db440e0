// A file cut short still declares its full length in its header. The tool
// processes only the sample frames really there, never pads the rest with
// silence, and says so on standard error and in the report.
#include "CommandLineFixture.h"

using namespace cli_test;

namespace
{
constexpr int declaredFrames = 48000;

// Cuts the file to `keepBytes` bytes, as an interrupted copy would.
bool cutFile (const juce::File& file, juce::int64 keepBytes)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || keepBytes > (juce::int64) data.getSize())
        return false;
    data.setSize ((size_t) keepBytes);
    return file.replaceWithData (data.getData(), data.getSize());
}

class TruncatedInput : public CommandLine {};

TEST_F (TruncatedInput, ProcessesOnlyTheFramesPresentAndSaysSo)
{
    // bytesPerFrame 0: a compressed format, where only whole coded blocks decode.
    struct Case { const char* name; int channels; int bytesPerFrame; };
    const Case cases[] = {
        { "mono.wav", 1, 3 },
        { "stereo.aiff", 2, 6 },
        { "mono.flac", 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto original = testSignal (c.channels, declaredFrames, 48000);
        ASSERT_TRUE (writeAudio (file, original, 48000));

        // Cut mid-frame, a little over half way through the sample data.
        const auto fullSize = file.getSize();
        const auto keepBytes = c.bytesPerFrame > 0 ? fullSize - (declaredFrames / 2) * c.bytesPerFrame - 1 : fullSize / 2;
        ASSERT_TRUE (cutFile (file, keepBytes));
        ASSERT_EQ (readAudio (file).buffer.getNumSamples(), declaredFrames); // the header still claims it all

        const auto output = folder.getChildFile (juce::String ("out-") + c.name);
        const auto report = folder.getChildFile ("report.json");
        const auto result = runTool ({ "--quiet", "--set", "bypass=1", "--report", report.getFullPathName(),
                                       file.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto json = juce::JSON::parse (report);
        const int present = json["length_samples"];
        if (c.bytesPerFrame > 0)
            EXPECT_EQ (present, declaredFrames / 2 - 1); // the cut frame is not counted
        EXPECT_GT (present, 0);
        EXPECT_LT (present, declaredFrames);
        EXPECT_TRUE ((bool) json["input"]["truncated"]);
        EXPECT_EQ ((int) json["input"]["declared_length_samples"], declaredFrames);

        EXPECT_TRUE (result.output.contains ("warning: " + juce::String (c.name) + " is truncated")) << result.output;
        EXPECT_TRUE (result.output.contains (juce::String (declaredFrames) + " sample frames")) << result.output;
        EXPECT_TRUE (result.output.contains ("holds only " + juce::String (present))) << result.output;

        // Bypassed, the output is the input: real audio to the end, no padding.
        const auto processed = readAudio (output);
        ASSERT_EQ (processed.buffer.getNumSamples(), present);
        float worst = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 1024; i < present; ++i)
                worst = std::max (worst, std::abs (processed.buffer.getSample (ch, i) - original.getSample (ch, i)));
        EXPECT_LT (worst, 1e-4f);
    }
}

TEST_F (TruncatedInput, WholeFileGetsNoWarning)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("whole.flac"), testSignal (1, declaredFrames, 48000), 48000));
    const auto result = runTool ({ "--quiet", "--report", path ("report.json"), path ("whole.flac"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_FALSE (result.output.contains ("truncated")) << result.output;
    const auto json = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ ((int) json["length_samples"], declaredFrames);
    EXPECT_FALSE ((bool) json["input"]["truncated"]);
}

TEST_F (TruncatedInput, NoFramePresentIsAnError)
{
    const auto file = folder.getChildFile ("header-only.wav");
    ASSERT_TRUE (writeAudio (file, testSignal (1, declaredFrames, 48000), 48000));
    ASSERT_TRUE (cutFile (file, file.getSize() - declaredFrames * 3 + 2)); // two bytes of the first frame remain

    const auto result = runTool ({ "--quiet", path ("header-only.wav"), path ("out.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("voicebrightener: input file holds no audio")) << result.output;
    EXPECT_TRUE (result.output.contains ("declares " + juce::String (declaredFrames))) << result.output;
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}
}
