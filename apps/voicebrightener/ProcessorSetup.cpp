/*
 * Builds one processor with the run's settings before any file is touched, so a bad state file or
 * --set fails early. It then records that processor's full state as a blob and writes a text
 * fingerprint of every parameter's value plus the output-affecting options. make() hands out that
 * checking processor first and afterwards builds fresh ones restored from the blob.
 */
#include "ProcessorSetup.h"
#include "ParameterAssignment.h"

#include "processor/ParameterLayout.h"
#include "processor/StateBlob.h"

#include <stdexcept>

namespace
{
[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

// The whole file is read and parsed as a state blob with the expected root tag before the same
// bytes go to the processor. A wrong file therefore raises an error instead of being silently
// ignored.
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
} // namespace

ProcessorSetup::ProcessorSetup (const Options& options)
    : spare (std::make_unique<VocalixAudioProcessor>())
{
    // The state is loaded before the --set values, so explicit settings override what the file
    // holds.
    if (options.stateToLoad)
        loadState (*spare, *options.stateToLoad);
    for (const auto& [id, value] : options.parameterSettings)
        if (const auto error = assignParameter (spare->getParameterTree(), id, value); error.isNotEmpty())
            fail (error);
    // The state is captured after every setting is applied, so each later processor starts from
    // exactly this point.
    spare->getStateInformation (state);

    juce::String parameters;
    // Each ranged parameter's real value is listed in the processor's parameter order. The build's
    // version string and the block size, float and true-peak options are added to it.
    for (auto* parameter : spare->getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters << withId->paramID << "=" << withId->convertFrom0to1 (withId->getValue()) << " ";
    outputFingerprint = "voicebrightener " + juce::String (JucePlugin_VersionString) + "; " + parameters
                        + "block-size=" + juce::String (options.blockSize) + " float=" + juce::String ((int) options.floatOutput)
                        + " true-peak=" + (options.truePeakCeilingDb ? juce::String (*options.truePeakCeilingDb) : "off");
}

std::unique_ptr<VocalixAudioProcessor> ProcessorSetup::make()
{
    {
        // The lock guards only the hand-over of the spare. The first caller moves it out, leaving
        // it null, so later callers build a new processor outside the lock.
        std::lock_guard<std::mutex> lock (spareLock);
        if (spare != nullptr)
            return std::move (spare);
    }
    auto processor = std::make_unique<VocalixAudioProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    return processor;
}
