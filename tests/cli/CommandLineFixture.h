/*
 * Test helpers start the tool in one of two ways. runTool uses juce::ChildProcess and reads stdout
 * and stderr merged. ToolProcess uses posix_spawn, sends each stream to its own file and keeps a
 * pid that can be signalled and reaped. writeAudio and readAudio go through JUCE's basic formats,
 * and measure gives libebur128's loudness and peaks to compare with the tool's report. The
 * CommandLine fixture makes a fresh folder before each test and deletes it, with everything in it,
 * afterwards.
 */
#pragma once

// Runs the command-line tool as a user would and reads and writes the audio
// files it works on, in a temporary folder of each test's own.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ebur128.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn, which hands the test's own environment on to the tool.
extern char** environ;

namespace cli_test
{
// exitCode stays -1 when the process could not be started.
struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

inline RunResult runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { VB_CLI_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Output is read before waiting, so a child that writes a lot cannot stall on a full pipe; the
    // wait after it gives up after 120 seconds.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// The tool as its own process with standard output and standard error in
// files, for tests that look at the two streams apart or send it signals.
class ToolProcess
{
public:
    // argv holds pointers into words, so words must outlive the spawn; the list ends with a null
    // pointer as exec-style calls require.
    ToolProcess (const juce::StringArray& arguments, const juce::File& standardOutput, const juce::File& standardError)
    {
        std::vector<std::string> words { VB_CLI_PATH };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // These opens happen in the child only and create or truncate the files, so every run
        // starts with empty streams.
        posix_spawn_file_actions_addopen (&actions, 1, standardOutput.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, standardError.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns an error number instead of setting errno; on any failure pid stays
        // -1, which started(), wait() and the destructor check.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    bool started() const { return pid > 0; }
    void signal (int number) const { kill (pid, number); }

    // The exit status, or 128 + the signal that ended the process.
    int wait()
    {
        int status = 0;
        // Returns -1 when the tool never started, was already reaped, or waitpid fails.
        if (pid <= 0 || waitpid (pid, &status, 0) != pid)
            return -1;
        // Clearing pid makes a second wait return -1 and stops the destructor from killing a
        // reaped pid.
        pid = -1;
        // Example: a tool killed by SIGINT (2) yields 128 + 2 = 130, the same number a tool that
        // exits with 130 itself gives.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    // A tool still running when the test ends, such as after a failed assertion, is killed and
    // reaped so it cannot outlive the test.
    ~ToolProcess()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

// Keeps rate 0 and an empty buffer when the file cannot be read.
struct AudioData
{
    double sampleRate = 0;
    juce::AudioBuffer<float> buffer;
    juce::String formatName;
    unsigned bits = 0;
};

// The format comes from the file's extension; returns false for an unknown extension or when no
// writer can be made.
inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;
    // Deleting first makes the stream start an empty file, since JUCE's FileOutputStream appends
    // to an existing one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Once the writer exists it owns the stream, so the unique_ptr gives it up; if creating the
    // writer fails, the stream is still freed here.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

inline AudioData readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioData data;
    if (reader == nullptr)
        return data;
    data.sampleRate = reader->sampleRate;
    data.formatName = reader->getFormatName();
    data.bits = reader->bitsPerSample;
    // The buffer is sized to the whole file and read in one call, with both channel flags set so
    // stereo files fill both channels.
    data.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&data.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return data;
}

struct Measured
{
    // Minus infinity is what silence gives: libebur128's loudness of no signal and 20 log10 of a
    // zero peak.
    double integratedLufs = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
    double samplePeakDb = -HUGE_VAL;
};

// Measured with libebur128, independently of the tool's own report.
inline Measured measure (const juce::AudioBuffer<float>& buffer, double rate)
{
    const int channels = buffer.getNumChannels();
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (channels == 1)
        ebur128_set_channel (state, 0, EBUR128_CENTER);
    // libebur128 takes interleaved frames: sample i of channel c goes to i * channels + c, e.g.
    // stereo sample 3 of the right channel lands at index 7.
    std::vector<float> interleaved ((size_t) (buffer.getNumSamples() * channels));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) buffer.getNumSamples());
    Measured result;
    ebur128_loudness_global (state, &result.integratedLufs);
    // Peaks are linear amplitudes, taking the largest over all channels.
    double truePeak = 0.0, samplePeak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &channelPeak);
        truePeak = std::max (truePeak, channelPeak);
        ebur128_sample_peak (state, (unsigned) c, &channelPeak);
        samplePeak = std::max (samplePeak, channelPeak);
    }
    // Converted to dBFS: a peak of 0.1 gives 20 log10 0.1 = -20 dB.
    result.truePeakDb = 20.0 * std::log10 (truePeak);
    result.samplePeakDb = 20.0 * std::log10 (samplePeak);
    ebur128_destroy (&state);
    return result;
}

// Clicks at known places on a quiet sine: easy to find again after processing.
inline juce::AudioBuffer<float> testSignal (int channels, int length, double rate)
{
    // Channel c is a sine of amplitude 0.1 at 220 + 110 c Hz, so a stereo pair has 220 Hz left and
    // 330 Hz right.
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate));
    return buffer;
}

// createTempFile picks an unused name, which SetUp turns into a directory.
class CommandLine : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("vb-cli-test");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
};
} // namespace cli_test
