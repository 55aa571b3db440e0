// voicebrightener: the plug-in's processor run offline over a file.
#include "InputLength.h"
#include "OfflineRender.h"
#include "Options.h"
#include "ParameterAssignment.h"

#include "processor/StateBlob.h"
#include "processor/VocalixAudioProcessor.h"
#include "processor/ParameterLayout.h"

#include <iostream>

namespace
{
[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

void loadState (VocalixAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail ("cannot read state file " + file.getFullPathName());
    // The processor ignores a bad state silently, as hosts expect; here the user gets told.
    const auto xml = StateBlob::read (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->hasTagName (stateTreeType))
        fail ("not a VoiceBrightener state file: " + file.getFullPathName());
    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void writeAtomically (const juce::File& target, const void* data, size_t size)
{
    if (! target.getParentDirectory().isDirectory())
        fail ("folder does not exist: " + target.getParentDirectory().getFullPathName());
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
        fail ("cannot write " + target.getFullPathName());
}

juce::var optionalNumber (const std::optional<double>& value)
{
    return value.has_value() ? juce::var (*value) : juce::var();
}

juce::String describe (const std::optional<double>& loudness, const std::optional<double>& peak)
{
    return (loudness ? juce::String (*loudness, 1) + " LUFS" : juce::String ("-inf LUFS")) + ", peak "
           + (peak ? juce::String (*peak, 1) + " dBFS" : juce::String ("-inf dBFS"));
}

void writeReport (const juce::File& file, const Options& options, const RenderSummary& summary)
{
    auto side = [] (const juce::File& audioFile, const std::optional<double>& loudness, const std::optional<double>& peak)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("file", audioFile.getFullPathName());
        object->setProperty ("integrated_lufs", optionalNumber (loudness));
        object->setProperty ("sample_peak_dbfs", optionalNumber (peak));
        return juce::var (object);
    };
    auto* root = new juce::DynamicObject();
    auto input = side (options.input, summary.inputLoudness, summary.inputPeakDb);
    input.getDynamicObject()->setProperty ("declared_length_samples", summary.declaredLengthInSamples);
    input.getDynamicObject()->setProperty ("truncated", summary.lengthInSamples < summary.declaredLengthInSamples);
    root->setProperty ("input", input);
    root->setProperty ("output", side (options.output, summary.outputLoudness, summary.outputPeakDb));
    root->setProperty ("sample_rate", summary.sampleRate);
    root->setProperty ("channels", summary.channels);
    root->setProperty ("length_samples", summary.lengthInSamples);
    root->setProperty ("latency_samples", summary.latencySamples);
    root->setProperty ("non_finite_samples_replaced", summary.nonFiniteSamplesReplaced);
    const auto text = juce::JSON::toString (juce::var (root)) + "\n";
    writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int run (const Options& options)
{
    // Check the cheap things before the models load.
    if (! options.input.existsAsFile())
        fail ("input file not found: " + options.input.getFullPathName());

    VocalixAudioProcessor processor;
    if (options.stateToLoad)
        loadState (processor, *options.stateToLoad);
    for (const auto& [id, value] : options.parameterSettings)
        if (const auto error = assignParameter (processor.getParameterTree(), id, value); error.isNotEmpty())
            fail (error);

    const auto summary = renderFile (processor, options);
    processor.publishAutomaticGain();

    if (summary.lengthInSamples < summary.declaredLengthInSamples)
        std::cerr << "warning: "
                  << describeTruncation (options.input, { summary.declaredLengthInSamples, summary.lengthInSamples })
                  << "\n";
    if (summary.nonFiniteSamplesReplaced > 0)
        std::cerr << "warning: " << summary.nonFiniteSamplesReplaced
                  << " non-finite input samples (NaN or infinity) were treated as silence\n";
    if (! options.quiet)
        std::cerr << "input: " << describe (summary.inputLoudness, summary.inputPeakDb)
                  << "; output: " << describe (summary.outputLoudness, summary.outputPeakDb) << "\n";

    if (options.stateToSave)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        writeAtomically (*options.stateToSave, state.getData(), state.getSize());
    }
    if (options.reportFile)
        writeReport (*options.reportFile, options, summary);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseOptions (arguments);
    if (parsed.options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "voicebrightener: " << parsed.error << "\n";
        return 1;
    }

    // Parameter trees and timers need JUCE's message manager; no display is used.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    try
    {
        return run (parsed.options);
    }
    catch (const std::exception& error)
    {
        std::cerr << "voicebrightener: " << error.what() << "\n";
        return 1;
    }
}
