/*
 * Turns a RenderSummary into a JSON-ready var, builds the one-line outcome text for messages, and
 * writes a finished report either to standard output or atomically to a file. A missing
 * measurement becomes an empty var, which is null in the JSON, and "-inf" in the text.
 */
#include "RenderReport.h"

#include <iostream>
#include <stdexcept>

namespace
{
juce::var optionalNumber (const std::optional<double>& value)
{
    // An empty var writes as null, so a missing measurement still keeps its key in the JSON.
    return value.has_value() ? juce::var (*value) : juce::var();
}

juce::var side (const juce::File& audioFile, const std::optional<double>& loudness, const std::optional<double>& peak)
{
    // The var that wraps the DynamicObject holds a reference to it and keeps it alive.
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", audioFile.getFullPathName());
    object->setProperty ("integrated_lufs", optionalNumber (loudness));
    object->setProperty ("sample_peak_dbfs", optionalNumber (peak));
    return juce::var (object);
}
} // namespace

namespace RenderReport
{
juce::var entryFor (const juce::File& input, const juce::File& output, const RenderSummary& summary)
{
    auto outputSide = side (output, summary.outputLoudness, summary.outputPeakDb);
    // True peak is added only when it was measured, so otherwise the key is absent rather than
    // null.
    if (summary.outputTruePeakDb)
        outputSide.getDynamicObject()->setProperty ("true_peak_dbtp", *summary.outputTruePeakDb);
    auto* root = new juce::DynamicObject();
    auto inputSide = side (input, summary.inputLoudness, summary.inputPeakDb);
    // The input side also records the header's declared length and whether fewer frames were
    // present than it declared.
    inputSide.getDynamicObject()->setProperty ("declared_length_samples", summary.declaredLengthInSamples);
    inputSide.getDynamicObject()->setProperty ("truncated", summary.isTruncated());
    root->setProperty ("input", inputSide);
    root->setProperty ("output", outputSide);
    root->setProperty ("sample_rate", summary.sampleRate);
    root->setProperty ("channels", summary.channels);
    root->setProperty ("length_samples", summary.lengthInSamples);
    root->setProperty ("latency_samples", summary.latencySamples);
    root->setProperty ("non_finite_samples_replaced", summary.nonFiniteSamplesReplaced);
    // These keys appear only when the automatic level was in use, and the restarts array only when
    // it stepped at least once.
    if (summary.loudnessTargetLufs)
        root->setProperty ("loudness_target_lufs", *summary.loudnessTargetLufs);
    if (summary.startingGainDb)
        root->setProperty ("automatic_level_start_db", *summary.startingGainDb);
    if (! summary.levelRestarts.empty())
    {
        juce::Array<juce::var> restarts;
        for (const auto& [seconds, gainDb] : summary.levelRestarts)
        {
            auto* restart = new juce::DynamicObject();
            restart->setProperty ("seconds", seconds);
            restart->setProperty ("gain_db", gainDb);
            restarts.add (juce::var (restart));
        }
        root->setProperty ("automatic_level_restarts", restarts);
    }
    root->setProperty ("seconds", summary.seconds);
    // The realtime factor is audio seconds divided by wall-clock seconds. For example, 60 s of
    // audio rendered in 2 s gives 30. It is skipped when the time is 0, which would mean dividing
    // by zero.
    if (summary.seconds > 0.0)
        root->setProperty ("realtime_factor", summary.audioSeconds() / summary.seconds);
    return juce::var (root);
}

juce::String describeLoudness (const std::optional<double>& lufs)
{
    // One decimal place, for example -16.0 LUFS. An empty value reads "-inf LUFS".
    return lufs ? juce::String (*lufs, 1) + " LUFS" : juce::String ("-inf LUFS");
}

juce::String describeOutcome (const RenderSummary& summary)
{
    auto peak = [] (const std::optional<double>& db, const char* unit)
    {
        return (db ? juce::String (*db, 1) : juce::String ("-inf")) + " " + unit;
    };
    auto text = "input " + describeLoudness (summary.inputLoudness) + ", peak " + peak (summary.inputPeakDb, "dBFS")
                + "; output " + describeLoudness (summary.outputLoudness) + ", peak " + peak (summary.outputPeakDb, "dBFS");
    if (summary.outputTruePeakDb)
        text << ", true peak " << peak (summary.outputTruePeakDb, "dBTP");
    return text;
}

void writeAtomically (const juce::File& target, const void* data, size_t size)
{
    // The parent folder is checked first so that the message names the missing folder rather than
    // a failed write.
    if (! target.getParentDirectory().isDirectory())
        throw std::runtime_error (("folder does not exist: " + target.getParentDirectory().getFullPathName()).toStdString());
    // The data goes to a hidden temporary file beside the target, and the target is replaced only
    // once that file is fully written. On failure the target is left as it was.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write " + target.getFullPathName()).toStdString());
}

void write (const juce::var& report, const Options& options)
{
    // The trailing newline ends the output cleanly on a terminal or in a file.
    const auto text = juce::JSON::toString (report) + "\n";
    // Standard output takes precedence over a report file. When neither is set, nothing is
    // written.
    if (options.reportToStandardOutput)
        std::cout << text << std::flush;
    else if (options.reportFile)
        writeAtomically (*options.reportFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace RenderReport
