/*
 * Implements the plugin's audio processor. It registers the parameters and keeps atomic pointers
 * to them. For each block it picks a mode, exchanges the loudness gain with its parameter and
 * copies the settings, then runs the audio through engines in slices no longer than the work
 * buffer. Mono uses one engine; stereo uses left and right engines, which can follow a mono engine
 * that analyses the channel sum. Latency depends on the sample rate and is matched by a delay
 * under host bypass. State is saved as a framed XML blob and restored only after it has been
 * checked.
 */
#include "processor/VocalixAudioProcessor.h"
#include "editor/VocalixAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"
#include "processor/StateBlob.h"
#include "processor/StateRestore.h"

#include <cmath>

namespace
{
std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    // Looked up once at construction, so the audio thread reads atomics instead of searching the
    // tree in every block.
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

bool isOn (const std::atomic<float>* value) noexcept
{
    return value->load() != 0.0f; // NaN counts as on, like any non-zero value
}

// Work buffers are sized for at least this many samples even if the host
// announces smaller blocks; hosts that exceed their announced size are served in slices.
constexpr int minimumWorkSamples = 4096;
} // namespace

VocalixAudioProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& tree)
    : denoisingAmount (rawValue (tree, ParameterIds::denoisingAmount)),
      eqAmount (rawValue (tree, ParameterIds::eqAmount)),
      compressorAmount (rawValue (tree, ParameterIds::compressorAmount)),
      loudnessAmount (rawValue (tree, ParameterIds::loudnessAmount)),
      denoisingToggle (rawValue (tree, ParameterIds::denoisingToggle)),
      eqToggle (rawValue (tree, ParameterIds::eqToggle)),
      compressorToggle (rawValue (tree, ParameterIds::compressorToggle)),
      loudnessToggle (rawValue (tree, ParameterIds::loudnessToggle)),
      autolevelToggle (rawValue (tree, ParameterIds::autolevelToggle)),
      lufsTarget (rawValue (tree, ParameterIds::lufsTarget)),
      noiseExpert (rawValue (tree, ParameterIds::noiseExpert)),
      eqExpert (rawValue (tree, ParameterIds::eqExpert)),
      compExpert (rawValue (tree, ParameterIds::compExpert)),
      loudnessExpert (rawValue (tree, ParameterIds::loudnessExpert)),
      bypass (rawValue (tree, ParameterIds::bypass)),
      linkChannels (rawValue (tree, ParameterIds::linkChannels))
{
}

// raw and the publisher look up entries in parameters, so they rely on parameters being built
// before them.
VocalixAudioProcessor::VocalixAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Output", juce::AudioChannelSet::mono(), true)),
      parameters (*this, nullptr, stateTreeType, createParameterLayout()),
      raw (parameters),
      automaticGainPublisher (*parameters.getParameter (ParameterIds::loudnessAmount)),
      workStorage ((size_t) minimumWorkSamples, 0.0f)
{
    // The construction values of the settings record are its member initialisers.

    // Some hosts (JUCE's own VST3 host among them) read the latency before the
    // first prepare; give them the figure for the common rates from the start.
    setLatencySamples (baseLatency);
}

VocalixAudioProcessor::~VocalixAudioProcessor()
{
    // JUCE's base destructor asserts that the editor is gone; a host that
    // deletes the processor first still gets an orderly teardown.
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor);
        delete editor;
    }
}

int VocalixAudioProcessor::latencyForSampleRate (double sampleRate) noexcept
{
    const float rate = (float) sampleRate;
    // At 44.1 kHz and at the reference rate, the base latency is reported as it is.
    if (rate == 44100.0f || rate == referenceRate)
        return baseLatency;

    // Elsewhere the chain runs at 48 kHz behind a pair of rate converters:
    // report the delay the audio really has (the chain's 3120 internal samples
    // plus the converters' own), rounded to whole host samples, so hosts line
    // the output up with other tracks.
    const double hostRate = (double) (int) sampleRate;
    // Example: at 96 kHz against 48 kHz, the converters add (1+2) + (2+2)·2 = 11 host samples to
    // twice the base latency.
    const double delay = baseLatency * hostRate / referenceRate
                         + StreamResampler::roundTripDelay (hostRate, referenceRate);
    return (int) std::lround (delay);
}

void VocalixAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int latency = latencyForSampleRate (sampleRate);
    // Only a changed figure is set, so hosts are not told of a latency change on every prepare.
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // Rates above 192 kHz need longer rings than the default; growing is the
    // only time a ring is replaced.
    for (auto& ring : bypassDelay)
        ring.ensureCapacityFor (latency);

    // The buffer is never smaller than minimumWorkSamples and is only ever grown, so the slice
    // length equals the largest buffer size so far.
    const auto workSamples = (size_t) juce::jmax (minimumWorkSamples, maximumBlockSize);
    if (workStorage.size() < workSamples)
        workStorage.assign (workSamples, 0.0f);

    // All three engines are reset before any is prepared. Each is prepared with the current
    // settings record, which holds its member defaults until the first block.
    for (auto* engine : { &rightEngine, &leftEngine, &monoEngine })
        engine->reset();
    for (auto* engine : { &rightEngine, &leftEngine, &monoEngine })
        engine->prepare (sampleRate, maximumBlockSize, settings);
}

void VocalixAudioProcessor::setAutomaticLevelStart (float gainDb) noexcept
{
    restartAutomaticLevel (gainDb);
    // Taken from each engine's stored gain after the restart, so the applied linear gain matches
    // it; for example, 6 dB gives about 1.995.
    for (auto* engine : { &rightEngine, &leftEngine, &monoEngine })
        engine->appliedLoudnessGain = std::pow (10.0f, engine->autoLevelGainDb.load() / 20.0f); // as the gain stage computes it
}

void VocalixAudioProcessor::restartAutomaticLevel (float gainDb) noexcept
{
    // The automatic gain's range is the "loudness_amount" range, which shows it.
    const auto range = parameters.getParameterRange (ParameterIds::loudnessAmount);
    // Non-finite input falls back to 0 dB, and finite input is clipped, e.g. 55 dB becomes 40 with
    // the layout's range of −20 to 40.
    const float startDb = std::isfinite (gainDb) ? range.getRange().clipValue (gainDb) : 0.0f;
    for (auto* engine : { &rightEngine, &leftEngine, &monoEngine })
    {
        engine->autoLevelGainDb = startDb;
        engine->restartLevelController();
    }
}

void VocalixAudioProcessor::releaseResources()
{
    for (auto* engine : { &rightEngine, &leftEngine, &monoEngine })
        engine->reset();
}

bool VocalixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without an input is refused; otherwise input and output must match and be mono or
    // stereo.
    if (layouts.inputBuses.isEmpty())
        return false;
    const auto input = layouts.getMainInputChannelSet();
    return input == layouts.getMainOutputChannelSet()
           && (input.size() == 1 || input.size() == 2);
}

ProcessingMode VocalixAudioProcessor::chooseMode (const juce::AudioBuffer<float>& buffer) const
{
    // A one-channel buffer is always mono. A two-channel buffer counts as mono only when the input
    // bus itself reports a mono layout.
    if (buffer.getNumChannels() == 1)
        return ProcessingMode::singleEngine;
    const auto* inputBus = getBus (true, 0);
    const auto layout = inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet();
    return layout == juce::AudioChannelSet::mono() ? ProcessingMode::singleEngine : ProcessingMode::perChannel;
}

void VocalixAudioProcessor::exchangeLoudnessGain (ProcessingMode mode) noexcept
{
    // With auto level on, the leading engine's gain goes out to the parameter. With it off, the
    // parameter's value goes into every engine, so the control and the engines agree either way.
    if (isOn (raw.autolevelToggle))
    {
        // In linked stereo, the right engine carries the mono engine's level, which dispatchSlice
        // copies into it.
        const auto& leading = mode == ProcessingMode::perChannel ? rightEngine : monoEngine;
        automaticGainPublisher.publish (leading.autoLevelGainDb.load());
        return;
    }

    float manualGainDb = raw.loudnessAmount->load();
    // A NaN or infinite parameter value becomes 0 dB before it reaches the engines.
    if (! std::isfinite (manualGainDb))
        manualGainDb = 0.0f;
    for (auto* engine : { &monoEngine, &rightEngine, &leftEngine })
        engine->autoLevelGainDb = manualGainDb;
}

void VocalixAudioProcessor::refreshSettings (ProcessingMode mode) noexcept
{
    // A choice that is out of range or not finite keeps the previous target, which starts at the
    // record's −16 LUFS.
    settings.lufsTarget = loudnessTargetFor (raw.lufsTarget->load(), mode, settings.lufsTarget);
    settings.denoiseOn = isOn (raw.denoisingToggle);
    // Percentages become fractions from 0 to 1, e.g. 25 becomes 0.25, while loudnessAmount stays
    // in dB.
    settings.denoiseAmount = raw.denoisingAmount->load() / 100.0f;
    settings.compressorOn = isOn (raw.compressorToggle);
    settings.compressorAmount = raw.compressorAmount->load() / 100.0f;
    settings.loudnessAmount = raw.loudnessAmount->load();
    settings.loudnessOn = isOn (raw.loudnessToggle);
    settings.eqAmount = raw.eqAmount->load() / 100.0f;
    settings.eqOn = isOn (raw.eqToggle);
    settings.bypass = isOn (raw.bypass);
    settings.autoLevel = isOn (raw.autolevelToggle);
    settings.noiseExpert = raw.noiseExpert->load();
    settings.eqExpert = raw.eqExpert->load();
    settings.compExpert = raw.compExpert->load();
    settings.loudnessExpert = raw.loudnessExpert->load();
}

void VocalixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals stay flushed for the whole block, including every engine call below.
    juce::ScopedNoDenormals noDenormals;
    if (buffer.getNumChannels() == 0)
        return;

    const auto mode = chooseMode (buffer);
    // Kept so the mode of the latest block can be read outside processBlock.
    processingMode = mode;
    exchangeLoudnessGain (mode);
    refreshSettings (mode);

    const int n = buffer.getNumSamples();
    const int sliceLength = (int) workStorage.size();
    // A block longer than the work buffer is split; for example, 10000 samples with a 4096-sample
    // buffer run as 4096, 4096 and 1808.
    for (int start = 0; start < n; start += sliceLength)
        dispatchSlice (buffer, start, juce::jmin (sliceLength, n - start), mode);
}

void VocalixAudioProcessor::runEngine (AiAudioProcesser& engine, float* channel, int count) noexcept
{
    // The engine sees a one-channel buffer over workStorage and processes it in place; a null
    // channel throws the result away.
    float* work[] { workStorage.data() };
    juce::AudioBuffer<float> view (work, 1, count);
    engine.processBlock (view);
    if (channel != nullptr)
        std::copy (workStorage.data(), workStorage.data() + count, channel);
}

void VocalixAudioProcessor::dispatchSlice (juce::AudioBuffer<float>& buffer, int start, int count, ProcessingMode mode) noexcept
{
    const int channels = buffer.getNumChannels();
    auto copyIn = [&] (int channel)
    {
        const float* source = buffer.getReadPointer (channel, start);
        std::copy (source, source + count, workStorage.data());
    };

    if (mode == ProcessingMode::singleEngine)
    {
        // Set in every slice, because linked stereo may have left it in analysis-only mode.
        monoEngine.analysisOnly = false; // its audio is the output
        copyIn (0);
        runEngine (monoEngine, buffer.getWritePointer (0, start), count);
        if (channels == 2)
            buffer.copyFrom (1, start, buffer, 0, start, count);
        return;
    }

    if (isOn (raw.linkChannels))
    {
        const float* left = buffer.getReadPointer (0, start);
        const float* right = buffer.getReadPointer (1, start);
        // Linked mode analyses an equal mix of both channels, so both followers get one shared
        // denoise gain, EQ curve and level.
        for (int i = 0; i < count; ++i)
            workStorage[(size_t) i] = 0.5f * left[i] + 0.5f * right[i];
        // Its audio is discarded; it feeds the automatic level through its
        // meter, which matters once the level is or may be switched on.
        monoEngine.analysisOnly = parametersFixed && ! settings.autoLevel;
        runEngine (monoEngine, nullptr, count);

        for (auto* follower : { &leftEngine, &rightEngine })
        {
            // Copied after the mono engine has run, so the followers use this slice's analysis.
            follower->spectral.denoiseGain = monoEngine.spectral.denoiseGain;
            follower->spectral.eqCurve = monoEngine.spectral.eqCurve;
            follower->autoLevelGainDb = monoEngine.autoLevelGainDb.load();
            follower->linked = true;
        }
    }
    else
    {
        // When unlinked, each side engine works only from its own channel.
        leftEngine.linked = false;
        rightEngine.linked = false;
    }

    // Left and right pass through workStorage in turn, so the right channel is copied in only
    // after the left result has been written back.
    copyIn (0);
    runEngine (leftEngine, buffer.getWritePointer (0, start), count);
    copyIn (1);
    runEngine (rightEngine, buffer.getWritePointer (1, start), count);
}

void VocalixAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The same reported latency as the processed path, so switching host bypass keeps the timing.
    const int latency = getLatencySamples();
    // Only the first two channels are delayed.
    const int channels = juce::jmin (2, buffer.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
        bypassDelay[(size_t) channel].process (buffer.getWritePointer (channel), buffer.getNumSamples(), latency);
}

juce::AudioProcessorEditor* VocalixAudioProcessor::createEditor()
{
    return new VocalixAudioProcessorEditor (*this);
}

void VocalixAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = parameters.copyState();
    // When createXml gives nothing, destination is left as it was.
    if (auto xml = state.createXml())
        StateBlob::write (*xml, destination);
}

void VocalixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Any framing or XML error leaves every parameter as it was.
    const auto xml = StateBlob::read (data, sizeInBytes);
    if (xml == nullptr)
        return;
    // replaceState runs only when at least one usable entry was found.
    if (auto tree = StateRestore::treeToRestore (*xml, parameters))
        parameters.replaceState (*tree);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point the plugin wrappers call to create each instance.
    return new VocalixAudioProcessor();
}
