/*
 * Checks the input and output, and when the automatic level is in use, plans its starting and
 * restart gains with a separate measuring processor before the real processor is prepared. The
 * file then streams through the prepared processor. Each output block passes through the optional
 * true-peak limiter and then goes to a hidden temporary file, the output meters and the plot. The
 * temporary replaces the output only after the limiter's tail is flushed and the processor
 * released. Errors surface as std::runtime_error carrying a message; Interrupted passes through
 * unchanged.
 */
#include "OfflineRender.h"
#include "InputLength.h"
#include "Interruption.h"
#include "LevelPriming.h"
#include "LoudnessPlot.h"
#include "LoudnessStats.h"
#include "ProcessorStream.h"
#include "ProgressBar.h"
#include "TruePeakLimiter.h"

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
    // If either stat fails, for instance because the output does not exist yet, the two paths are
    // compared instead.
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
    // Written as a negated range test so that a NaN rate is also refused.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        fail ("unsupported sample rate " + juce::String (reader->sampleRate) + " Hz (8 kHz to 384 kHz)");
    return reader;
}

juce::AudioFormat& outputFormatFor (juce::AudioFormatManager& formats, const RenderRequest& request)
{
    // The container comes from the output's extension, and --float needs one that offers 32-bit
    // samples.
    auto* format = formats.findFormatForFileExtension (request.output.getFileExtension());
    if (format == nullptr)
        fail ("output must end in .wav, .aiff, .aif or .flac: " + request.output.getFileName());
    if (request.floatOutput && ! format->getPossibleBitDepths().contains (32))
        fail ("--float needs a WAV output file");
    return *format;
}

void checkOutputPath (const RenderRequest& request)
{
    if (isSameFile (request.input, request.output))
        fail ("output would overwrite the input: " + request.output.getFullPathName());
    const auto folder = request.output.getParentDirectory();
    if (! folder.isDirectory())
        fail ("output folder does not exist: " + folder.getFullPathName());
    if (request.output.isDirectory())
        fail ("output is a folder: " + request.output.getFullPathName());
}

// The output file while it is being written: a hidden temporary beside the
// target, moved into place only by commit().
class OutputFile
{
public:
    OutputFile (juce::AudioFormat& format, const RenderRequest& request, double sampleRate, int channels)
        : target (request.output), temporary (request.output, juce::TemporaryFile::useHiddenFile)
    {
        // If the writer cannot be created, this unique_ptr still owns the stream and closes it.
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            fail ("cannot write to " + folderName() + ": " + stream->getStatus().getErrorMessage());
        // Integer output is always 24-bit; 32 means float.
        const int bits = request.floatOutput ? 32 : 24;
        writer.reset (format.createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
        if (writer == nullptr)
            fail ("cannot write " + juce::String (bits) + "-bit " + format.getFormatName() + " at "
                  + juce::String (sampleRate) + " Hz");
        outputStream = stream.release(); // the writer owns it now
    }

    void write (const juce::AudioBuffer<float>& block, int offset, int count)
    {
        if (! writer->writeFromAudioSampleBuffer (block, offset, count))
            fail ("write error in " + folderName() + " (disk full?)");
    }

    void commit()
    {
        // The flush and the status check must come before writer.reset, because resetting the
        // writer deletes the stream that outputStream points to.
        outputStream->flush();
        if (outputStream->getStatus().failed())
            fail ("write error in " + folderName() + ": " + outputStream->getStatus().getErrorMessage());
        writer.reset(); // finalises the header and closes the file
        // An empty file after closing means the writes never reached the disk.
        if (temporary.getFile().getSize() == 0)
            fail ("write error in " + folderName() + " (disk full?)");
        if (! temporary.overwriteTargetFileWithTemporary())
            fail ("cannot move the result into place at " + target.getFullPathName());
    }

private:
    juce::String folderName() const { return target.getParentDirectory().getFullPathName(); }

    juce::File target;
    juce::TemporaryFile temporary;                   // deleted unless committed
    std::unique_ptr<juce::AudioFormatWriter> writer; // closed before the temporary goes
    juce::FileOutputStream* outputStream = nullptr;  // owned by the writer
};
} // namespace

RenderRequest renderRequestFor (const Options& options, const juce::File& input, const juce::File& output)
{
    RenderRequest request;
    request.input = input;
    request.output = output;
    request.blockSize = options.blockSize;
    request.floatOutput = options.floatOutput;
    request.truePeakCeilingDb = options.truePeakCeilingDb;
    // True peak is measured when a report will show it or a ceiling is set.
    request.measureTruePeak = options.wantsReport() || options.truePeakCeilingDb.has_value();
    // The meters cost a few percent of the run: skipped when nothing would show them.
    request.measureLoudness = ! options.quiet || options.wantsReport();
    request.interrupted = &Interruption::flag();
    return request;
}

RenderSummary renderFile (VocalixAudioProcessor& processor, const ProcessorFactory& makeProcessor,
                          const RenderRequest& request)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The input is checked before the output, so a missing input is reported first.
    auto reader = openInput (formats, request.input);
    checkOutputPath (request);
    auto& outputFormat = outputFormatFor (formats, request);

    RenderSummary summary;
    summary.sampleRate = reader->sampleRate;
    summary.channels = (int) reader->numChannels;
    // A truncated file is processed as far as it goes, never padded with silence.
    const auto inputLength = measureInputLength (formats, request.input, *reader);
    if (inputLength.available <= 0)
        fail ("input file holds no audio: " + request.input.getFullPathName() + " (its header declares "
              + juce::String (inputLength.declared) + " sample frames, none of them present)");
    summary.lengthInSamples = inputLength.available;
    summary.declaredLengthInSamples = inputLength.declared;

    LevelPriming::Plan levelPlan;
    if (LevelPriming::automaticLevelInUse (processor))
    {
        summary.loudnessTargetLufs = LevelPriming::fileTargetLufs (processor);
        // This processor exists only for planning: planFor leaves it carrying the file's state,
        // and it is discarded at the end of this block.
        auto measuringProcessor = makeProcessor();
        levelPlan = LevelPriming::planFor (*measuringProcessor, *reader, summary.lengthInSamples, request.blockSize,
                                           request.interrupted);
        summary.startingGainDb = levelPlan.startGainDb;
        for (const auto& restart : levelPlan.restarts)
            summary.levelRestarts.push_back ({ (double) restart.position / summary.sampleRate, restart.gainDb });
    }

    prepareProcessorFor (processor, summary.channels, summary.sampleRate, request.blockSize);
    if (summary.startingGainDb)
        processor.setAutomaticLevelStart (*summary.startingGainDb);
    summary.latencySamples = processor.getLatencySamples();

    OutputFile output (outputFormat, request, summary.sampleRate, summary.channels);
    LoudnessStats inputStats (summary.channels, summary.sampleRate);
    LoudnessStats outputStats (summary.channels, summary.sampleRate,
                               request.measureTruePeak || request.truePeakCeilingDb.has_value());
    std::optional<TruePeakLimiter> limiter;
    if (request.truePeakCeilingDb)
        limiter.emplace (summary.channels, summary.sampleRate, *request.truePeakCeilingDb);
    std::optional<LoudnessPlot> plot;
    if (request.plotFile)
        plot.emplace (summary.channels, summary.sampleRate, summary.lengthInSamples, summary.loudnessTargetLufs);
    ProgressBar progress (request.showProgress);

    // The limiter delays by its look-ahead: its first samples are dropped and
    // its tail is flushed at the end, so the output stays aligned.
    int limiterSamplesToDrop = limiter ? limiter->latencySamples() : 0;
    auto deliver = [&] (juce::AudioBuffer<float>& block, int offset, int count)
    {
        if (limiter)
        {
            limiter->process (block, offset, count);
            const int dropped = std::min (count, limiterSamplesToDrop);
            limiterSamplesToDrop -= dropped;
            offset += dropped;
            count -= dropped;
        }
        if (count <= 0)
            return;
        output.write (block, offset, count);
        // The meters and the plot see the limited audio, the same samples that are written.
        if (request.measureLoudness)
            outputStats.add (block, offset, count);
        if (plot)
            plot->addOutput (block, offset, count);
    };

    StreamCallbacks callbacks;
    callbacks.onInput = [&] (const juce::AudioBuffer<float>& block, int offset, int count)
    {
        if (request.measureLoudness)
            inputStats.add (block, offset, count);
        if (plot)
            plot->addInput (block, offset, count);
    };
    callbacks.onOutput = deliver;
    callbacks.onProgress = [&] (juce::int64 done, juce::int64 total) { progress.update (done, total); };
    if (! levelPlan.restarts.empty())
    {
        // An input sample reaches the gain stage after the chain's latency
        // less the limiter's look-ahead, which comes after the gain.
        const juce::int64 delay = summary.latencySamples - OutputLimiter::lookAheadSamples;
        callbacks.beforeBlock = [&, delay, next = levelPlan.restarts.cbegin()] (juce::int64 position, int count) mutable
        {
            // Restarted in the block that holds the step's middle sample.
            for (; next != levelPlan.restarts.cend() && next->position + delay < position + count / 2 + 1; ++next)
                processor.restartAutomaticLevel (next->gainDb);
        };
    }
    callbacks.interrupted = request.interrupted;
    try
    {
        summary.nonFiniteSamplesReplaced = streamThroughProcessor (processor, *reader, summary.lengthInSamples,
                                                                   request.blockSize, callbacks);
    }
    catch (const Interrupted&)
    {
        // Interrupted is caught first so it is rethrown as it came, not reworded with the input's
        // path.
        progress.finish();
        throw;
    }
    catch (const std::exception& error)
    {
        progress.finish();
        fail (juce::String (error.what()) + " in " + request.input.getFullPathName());
    }
    if (limiter)
    {
        // Silence of the look-ahead's length flushes the limiter.
        juce::AudioBuffer<float> tail (summary.channels, limiter->latencySamples());
        tail.clear();
        deliver (tail, 0, tail.getNumSamples());
    }
    progress.finish();
    processor.releaseResources();

    output.commit();
    // The picture is written after the output is in place, so a picture failure throws with the
    // audio already saved.
    if (plot)
        plot->write (*request.plotFile);

    // When measureLoudness was false the meters were never fed, so these readings come back empty.
    summary.inputLoudness = inputStats.integratedLoudness();
    summary.outputLoudness = outputStats.integratedLoudness();
    summary.inputPeakDb = inputStats.samplePeakDb();
    summary.outputPeakDb = outputStats.samplePeakDb();
    summary.outputTruePeakDb = outputStats.truePeakDb();
    summary.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    return summary;
}
