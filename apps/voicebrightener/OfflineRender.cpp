#include "OfflineRender.h"
#include "InputLength.h"
#include "LoudnessStats.h"
#include "ProgressBar.h"

#include <cmath>
#include <stdexcept>
#include <sys/stat.h>

namespace
{
[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino; // catches symlinks and hard links
    return a == b;
}

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& input)
{
    if (! input.existsAsFile())
        fail ("input file not found: " + input.getFullPathName());
    if (! input.hasReadAccess())
        fail ("input file is not readable: " + input.getFullPathName());

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
        fail ("not a readable WAV, AIFF or FLAC file: " + input.getFullPathName());
    if (reader->numChannels < 1 || reader->numChannels > 2)
        fail ("only mono and stereo files are supported; " + input.getFileName() + " has "
              + juce::String (reader->numChannels) + " channels");
    if (reader->lengthInSamples <= 0)
        fail ("input file holds no audio: " + input.getFullPathName());
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        fail ("unsupported sample rate " + juce::String (reader->sampleRate) + " Hz (8 kHz to 384 kHz)");
    return reader;
}

juce::AudioFormat& outputFormatFor (juce::AudioFormatManager& formats, const Options& options)
{
    auto* format = formats.findFormatForFileExtension (options.output.getFileExtension());
    if (format == nullptr)
        fail ("output must end in .wav, .aiff, .aif or .flac: " + options.output.getFileName());
    if (options.floatOutput && ! format->getPossibleBitDepths().contains (32))
        fail ("--float needs a WAV output file");
    return *format;
}

void checkOutputPath (const Options& options)
{
    if (isSameFile (options.input, options.output))
        fail ("output would overwrite the input: " + options.output.getFullPathName());
    const auto folder = options.output.getParentDirectory();
    if (! folder.isDirectory())
        fail ("output folder does not exist: " + folder.getFullPathName());
    if (options.output.isDirectory())
        fail ("output is a folder: " + options.output.getFullPathName());
}

// Non-finite samples would poison every stage's state; they become silence.
juce::int64 replaceNonFinite (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::int64 replaced = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}
} // namespace

RenderSummary renderFile (juce::AudioProcessor& processor, const Options& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto reader = openInput (formats, options.input);
    checkOutputPath (options);
    auto& outputFormat = outputFormatFor (formats, options);

    RenderSummary summary;
    summary.sampleRate = reader->sampleRate;
    summary.channels = (int) reader->numChannels;
    // A truncated file is processed as far as it goes, never padded with silence.
    const auto inputLength = measureInputLength (formats, options.input, *reader);
    if (inputLength.available <= 0)
        fail ("input file holds no audio: " + options.input.getFullPathName() + " (its header declares "
              + juce::String (inputLength.declared) + " sample frames, none of them present)");
    summary.lengthInSamples = inputLength.available;
    summary.declaredLengthInSamples = inputLength.declared;

    const auto channelSet = summary.channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused a " + channelSet.getDescription() + " layout");

    const int blockSize = options.blockSize;
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (summary.sampleRate, blockSize);
    processor.prepareToPlay (summary.sampleRate, blockSize);
    summary.latencySamples = processor.getLatencySamples();

    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* outputStream = nullptr; // owned by the writer
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            fail ("cannot write to " + options.output.getParentDirectory().getFullPathName() + ": "
                  + stream->getStatus().getErrorMessage());
        const int bits = options.floatOutput ? 32 : 24;
        writer.reset (outputFormat.createWriterFor (stream.get(), summary.sampleRate, (unsigned) summary.channels,
                                                    bits, {}, 0));
        if (writer == nullptr)
            fail ("cannot write " + juce::String (bits) + "-bit " + outputFormat.getFormatName() + " at "
                  + juce::String (summary.sampleRate) + " Hz");
        outputStream = stream.release(); // the writer owns it now
    }

    LoudnessStats inputStats (summary.channels, summary.sampleRate);
    LoudnessStats outputStats (summary.channels, summary.sampleRate);
    ProgressBar progress (! options.quiet);
    juce::AudioBuffer<float> block (summary.channels, blockSize);
    juce::MidiBuffer midi;

    // Feed the input followed by `latency` samples of silence, and drop the
    // first `latency` output samples: the result lines up with the input.
    const juce::int64 length = summary.lengthInSamples;
    const juce::int64 total = length + summary.latencySamples;
    juce::int64 written = 0;
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        block.setSize (summary.channels, n, false, false, true);
        block.clear();
        if (position < length)
        {
            const int fromFile = (int) std::min<juce::int64> (n, length - position);
            if (! reader->read (&block, 0, fromFile, position, true, true))
                fail ("read error in " + options.input.getFullPathName());
            summary.nonFiniteSamplesReplaced += replaceNonFinite (block, fromFile);
            inputStats.add (block, 0, fromFile);
        }

        processor.processBlock (block, midi);

        const juce::int64 firstKept = std::max<juce::int64> (position, summary.latencySamples);
        const juce::int64 lastKept = std::min<juce::int64> (position + n, total);
        if (lastKept > firstKept)
        {
            const int offset = (int) (firstKept - position);
            const int count = (int) (lastKept - firstKept);
            if (! writer->writeFromAudioSampleBuffer (block, offset, count))
                fail ("write error in " + options.output.getParentDirectory().getFullPathName() + " (disk full?)");
            outputStats.add (block, offset, count);
            written += count;
        }
        progress.update (position + n, total);
    }
    progress.finish();
    processor.releaseResources();

    if (written != length)
        fail ("internal error: wrote " + juce::String (written) + " of " + juce::String (length) + " samples");

    outputStream->flush();
    if (outputStream->getStatus().failed())
        fail ("write error in " + options.output.getParentDirectory().getFullPathName() + ": "
              + outputStream->getStatus().getErrorMessage());
    writer.reset(); // finalises the header and closes the file
    if (temporary.getFile().getSize() == 0)
        fail ("write error in " + options.output.getParentDirectory().getFullPathName() + " (disk full?)");
    if (! temporary.overwriteTargetFileWithTemporary())
        fail ("cannot move the result into place at " + options.output.getFullPathName());

    summary.inputLoudness = inputStats.integratedLoudness();
    summary.outputLoudness = outputStats.integratedLoudness();
    summary.inputPeakDb = inputStats.samplePeakDb();
    summary.outputPeakDb = outputStats.samplePeakDb();
    return summary;
}
