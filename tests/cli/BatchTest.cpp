#include "CommandLineFixture.h"

#include <csignal>
#include <unistd.h>

using namespace cli_test;

namespace
{
class Batch : public CommandLine
{
protected:
    juce::File in() const { return folder.getChildFile ("in"); }
    juce::File out() const { return folder.getChildFile ("out"); }

    juce::var runBatch (const juce::StringArray& extra, int expectedExit)
    {
        juce::StringArray arguments { "--jobs", "2", "--report", path ("report.json"), "--output-dir", out().getFullPathName() };
        arguments.addArray (extra);
        arguments.add (in().getFullPathName());
        ToolProcess tool (arguments, folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt"));
        EXPECT_EQ (tool.wait(), expectedExit) << folder.getChildFile ("stderr.txt").loadFileAsString();
        // Quiet by default: nothing on standard output unless asked for.
        EXPECT_EQ (folder.getChildFile ("stdout.txt").getSize(), 0);
        return juce::JSON::parse (folder.getChildFile ("report.json"));
    }

    static std::map<juce::String, juce::String> statuses (const juce::var& report)
    {
        std::map<juce::String, juce::String> result;
        if (auto* files = report["files"].getArray())
            for (const auto& file : *files)
                result[file["name"].toString()] = file["status"].toString();
        return result;
    }
};
} // namespace

// A folder tree of mixed formats with one corrupt file: the good files are
// processed into the same tree, the bad one is reported and fails the run;
// a second run skips what is up to date; new settings or --force redo it.
TEST_F (Batch, FolderTreeSkipAndForce)
{
    ASSERT_TRUE (in().getChildFile ("sub/deeper").createDirectory());
    ASSERT_TRUE (writeAudio (in().getChildFile ("a.wav"), testSignal (1, 24000, 48000), 48000));
    ASSERT_TRUE (writeAudio (in().getChildFile ("sub/b.flac"), testSignal (2, 22050, 44100), 44100));
    ASSERT_TRUE (writeAudio (in().getChildFile ("sub/deeper/c.aiff"), testSignal (1, 16000, 32000), 32000));
    ASSERT_TRUE (in().getChildFile ("sub/broken.wav").replaceWithText ("RIFF but not really a wave file"));
    // A copy cut short: processed as far as it goes, and the report says so.
    ASSERT_TRUE (writeAudio (in().getChildFile ("cut.wav"), testSignal (1, 24000, 48000), 48000));
    const auto cut = in().getChildFile ("cut.wav");
    ASSERT_EQ (truncate (cut.getFullPathName().toRawUTF8(), cut.getSize() / 2), 0);
    ASSERT_TRUE (in().getChildFile ("notes.txt").replaceWithText ("not audio, not picked up"));

    const auto first = runBatch ({}, 1);
    EXPECT_EQ (statuses (first), (std::map<juce::String, juce::String> {
        { "a.wav", "done" }, { "cut.wav", "done" }, { "sub/b.flac", "done" }, { "sub/deeper/c.aiff", "done" }, { "sub/broken.wav", "failed" } }));
    // Indexing a var that holds no array is undefined behaviour: without a
    // report the test must fail here, not crash.
    ASSERT_EQ (first["files"].size(), 5) << juce::JSON::toString (first);
    const auto cutEntry = first["files"][1];
    ASSERT_EQ (cutEntry["name"].toString(), "cut.wav");
    EXPECT_TRUE ((bool) cutEntry["input"]["truncated"]);
    EXPECT_EQ ((int) cutEntry["input"]["declared_length_samples"], 24000);
    EXPECT_LT (readAudio (out().getChildFile ("cut.wav")).buffer.getNumSamples(), 12100);
    struct Expected { const char* name; int channels; int length; double rate; const char* format; };
    for (const auto& e : { Expected { "a.wav", 1, 24000, 48000, "WAV file" }, Expected { "sub/b.flac", 2, 22050, 44100, "FLAC file" },
                           Expected { "sub/deeper/c.aiff", 1, 16000, 32000, "AIFF file" } })
    {
        SCOPED_TRACE (e.name);
        const auto output = readAudio (out().getChildFile (e.name));
        EXPECT_EQ (output.buffer.getNumChannels(), e.channels);
        EXPECT_EQ (output.buffer.getNumSamples(), e.length);
        EXPECT_EQ (output.sampleRate, e.rate);
        EXPECT_EQ (output.formatName, e.format);
    }
    EXPECT_FALSE (out().getChildFile ("sub/broken.wav").exists());
    EXPECT_FALSE (out().getChildFile ("notes.txt").exists());
    const auto messages = folder.getChildFile ("stderr.txt").loadFileAsString();
    EXPECT_TRUE (messages.contains ("broken.wav")) << "the failure is listed";
    EXPECT_TRUE (messages.contains ("cut.wav is truncated")) << messages;
    EXPECT_EQ ((int) first["summary"]["failed"], 1);

    const auto aWritten = out().getChildFile ("a.wav").getLastModificationTime();
    const auto second = runBatch ({}, 1);
    EXPECT_EQ (statuses (second), (std::map<juce::String, juce::String> {
        { "a.wav", "skipped" }, { "cut.wav", "skipped" }, { "sub/b.flac", "skipped" }, { "sub/deeper/c.aiff", "skipped" },
        { "sub/broken.wav", "failed" } }));
    EXPECT_EQ (out().getChildFile ("a.wav").getLastModificationTime(), aWritten);
    // A skipped file's entry still carries its measurements.
    ASSERT_EQ (second["files"].size(), 5) << juce::JSON::toString (second);
    EXPECT_TRUE (second["files"][0]["output"]["integrated_lufs"].isDouble()) << juce::JSON::toString (second["files"][0]);

    ASSERT_TRUE (in().getChildFile ("sub/broken.wav").deleteFile());
    EXPECT_EQ (statuses (runBatch ({ "--set", "eq_amount=80" }, 0)).at ("a.wav"), "done") << "other settings, other output";
    EXPECT_EQ (statuses (runBatch ({ "--set", "eq_amount=80" }, 0)).at ("a.wav"), "skipped");
    EXPECT_EQ (statuses (runBatch ({ "--set", "eq_amount=80", "--force" }, 0)).at ("a.wav"), "done");

    // An input newer than its output is redone.
    ASSERT_TRUE (in().getChildFile ("a.wav").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    EXPECT_EQ (statuses (runBatch ({ "--set", "eq_amount=80" }, 0)).at ("a.wav"), "done");
}

// Ctrl-C while a file is being written: the tool stops, says so, exits 130
// and leaves nothing in the output folder, not even a temporary file.
TEST_F (Batch, InterruptionLeavesNoPartialFile)
{
    ASSERT_TRUE (in().createDirectory());
    ASSERT_TRUE (writeAudio (in().getChildFile ("long.wav"), testSignal (2, 48000 * 120, 48000), 48000));
    ASSERT_TRUE (out().createDirectory());

    ToolProcess tool ({ "--output-dir", out().getFullPathName(), in().getFullPathName() },
                      folder.getChildFile ("stdout.txt"), folder.getChildFile ("stderr.txt"));
    ASSERT_TRUE (tool.started());
    // Wait until the output is being written: its hidden temporary exists.
    auto filesInOutput = [&] { return out().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no).size(); };
    for (int i = 0; i < 600 && filesInOutput() == 0; ++i)
        juce::Thread::sleep (50);
    ASSERT_GT (filesInOutput(), 0) << "the render never started";

    tool.signal (SIGINT);
    EXPECT_EQ (tool.wait(), 130);
    EXPECT_EQ (filesInOutput(), 0);
    EXPECT_TRUE (folder.getChildFile ("stderr.txt").loadFileAsString().contains ("interrupted"));
}
