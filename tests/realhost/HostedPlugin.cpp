/*
 * Loads the plug-ins built from this project through JUCE's hosting classes and gives the
 * real-host tests what a DAW would do with them. One AudioPluginFormatManager with the VST3 and
 * LV2 formats is created on first use and destroyed by a test environment at the end of the run;
 * scanning and loading both go through it. Tests load an instance, may pick a channel layout, call
 * prepare, then drive audio with runStream and measure it with the comparison helpers.
 * hostParameterId and findParameter translate the plug-in's parameter IDs into what each host
 * format exposes.
 */
#include "realhost/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The formats live for the whole test run but are torn down inside it, while
// JUCE's message manager still exists (the LV2 format owns a lilv world and a
// temporary folder).
class FormatsEnvironment : public ::testing::Environment
{
public:
    // Creates the manager on the first call only; after TearDown a further call would build a new
    // one.
    static juce::AudioPluginFormatManager& manager()
    {
        if (formats == nullptr)
        {
            formats = std::make_unique<juce::AudioPluginFormatManager>();
            formats->addFormat (new juce::VST3PluginFormat());
            formats->addFormat (new juce::LV2PluginFormat());
        }
        return *formats;
    }

    // Runs after the last test, while JUCE's message manager still exists, so the formats are
    // destroyed before it.
    void TearDown() override { formats.reset(); }

private:
    static inline std::unique_ptr<juce::AudioPluginFormatManager> formats;
};

// Registered during static initialisation, before any test runs; googletest takes ownership of the
// environment.
[[maybe_unused]] auto* const formatsEnvironment = ::testing::AddGlobalTestEnvironment (new FormatsEnvironment());

// Linear search of the registered formats by name; returns null when no format has that name.
juce::AudioPluginFormat* formatNamed (const juce::String& name)
{
    auto& manager = FormatsEnvironment::manager();
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat (i)->getName() == name)
            return manager.getFormat (i);
    return nullptr;
}
} // namespace

const char* formatLabel (BuiltFormat format)
{
    switch (format)
    {
        case BuiltFormat::vst3: return "VST3";
        case BuiltFormat::lv2: return "LV2";
        case BuiltFormat::lv2Stereo: return "LV2Stereo";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

const char* hostFormatName (BuiltFormat format)
{
    return format == BuiltFormat::vst3 ? "VST3" : "LV2";
}

const char* pluginName (BuiltFormat format)
{
    return format == BuiltFormat::lv2Stereo ? "VoiceBrightener Stereo" : "VoiceBrightener";
}

int defaultChannels (BuiltFormat format)
{
    // The VST3 and the mono LV2 start mono; only the stereo LV2 starts with two channels.
    return format == BuiltFormat::lv2Stereo ? 2 : 1;
}

namespace
{
const char* lv2Uri (BuiltFormat format)
{
    return format == BuiltFormat::lv2Stereo ? VB_LV2_STEREO_URI : VB_LV2_URI;
}
} // namespace

juce::OwnedArray<juce::PluginDescription> scanBuiltPlugin (BuiltFormat format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    auto* pluginFormat = formatNamed (hostFormatName (format));
    if (pluginFormat == nullptr)
        return found;

    if (format == BuiltFormat::vst3)
    {
        // A VST3 is described directly from its bundle path.
        pluginFormat->findAllTypesForFile (found, VB_BUILT_VST3);
    }
    else
    {
        // LV2 plug-ins are found by URI once the folder holding both bundles
        // is scanned (once: lilv warns about plug-ins loaded twice).
        static const bool scanned = [pluginFormat]
        {
            // Recursively scans the built LV2 folder; the static initialiser runs this once per
            // process, for whichever LV2 format is scanned first, after which both URIs are known.
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (VB_BUILT_LV2_DIR), true, false);
            return true;
        }();
        juce::ignoreUnused (scanned);
        // The URI picks the mono or the stereo bundle out of that one scan.
        pluginFormat->findAllTypesForFile (found, lv2Uri (format));
    }
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (BuiltFormat format, double sampleRate,
                                                            int maximumBlockSize, juce::String& error)
{
    // Instantiates the first description found; an empty scan gives null with a message naming the
    // format, while other failures leave the error text to the format manager.
    const auto descriptions = scanBuiltPlugin (format);
    if (descriptions.isEmpty())
    {
        error = juce::String ("the scan found no ") + formatLabel (format) + " plug-in";
        return nullptr;
    }
    return FormatsEnvironment::manager().createPluginInstance (*descriptions[0], sampleRate, maximumBlockSize, error);
}

bool useChannels (juce::AudioPluginInstance& plugin, int channels)
{
    // canonicalChannelSet gives mono for 1 and stereo for 2; the same set is requested for input
    // and output, and the result says whether the plug-in accepted the layout.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}

void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int maximumBlockSize)
{
    // The rate and block size are set on the instance before prepareToPlay, as a host does.
    plugin.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    plugin.prepareToPlay (sampleRate, maximumBlockSize);
    // A VST3 plug-in reports a new latency by asking the host to restart it,
    // which the host handles on its message thread: give that a moment, as a
    // DAW's running message loop would.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

juce::AudioBuffer<float> runStream (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                    const std::vector<int>& blockSizes,
                                    const std::function<bool (int)>& hostBypassed)
{
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    // The block gets at least as many channels as the plug-in has on either side, so a mono input
    // into a stereo instance still hands it a stereo buffer; only the input's channels are copied
    // back.
    const int bufferChannels = juce::jmax (channels, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, total);
    juce::MidiBuffer midi;

    size_t next = 0;
    for (int start = 0; start < total;)
    {
        // Block sizes repeat in order and the last block is cut to what remains: sizes {100, 37}
        // over 250 samples give blocks of 100, 37, 100 and 13.
        const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], total - start);
        juce::AudioBuffer<float> block (bufferChannels, length);
        // Clearing gives channels beyond the input's silence rather than whatever the new buffer
        // held.
        block.clear();
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, length);

        // An empty hostBypassed function means no block is bypassed; otherwise it is asked with
        // each block's first sample index.
        if (hostBypassed && hostBypassed (start))
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, length);
        start += length;
    }
    return output;
}

juce::AudioBuffer<float> speechLikeNoise (int channels, int samples, float peak, juce::uint32 seed)
{
    // The same Random continues across channels, so each channel gets different noise while the
    // whole buffer still depends only on seed.
    juce::Random random ((juce::int64) seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        float lowPassed = 0.0f, previous = 0.0f;
        auto* out = buffer.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
        {
            // One-pole low-pass then a first difference: a broad band around the voice range.
            lowPassed += 0.3f * (random.nextFloat() * 2.0f - 1.0f - lowPassed);
            const float band = lowPassed - 0.5f * previous;
            previous = lowPassed;
            // Syllable-rate level changes (about 4 Hz at 48 kHz), never fully silent.
            const float envelope = 0.55f + 0.45f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 12000.0f
                                                             + (float) c);
            // band * 1.5 is clipped to ±1, and the envelope runs from 0.1 to 1.0 with a phase
            // offset of one radian per channel, so no sample exceeds peak.
            out[i] = peak * envelope * juce::jlimit (-1.0f, 1.0f, band * 1.5f);
        }
    }
    return buffer;
}

juce::String hostParameterId (BuiltFormat format, const juce::String& parameterId)
{
    if (format == BuiltFormat::vst3)
    {
        // The VST3 wrapper numbers parameters by the hash of their ID, top bit cleared.
        const auto hash = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
        // The ID is the decimal text of that number, which findParameter compares against each
        // hosted parameter's ID.
        return juce::String (hash);
    }
    // LV2 hosts know them as patch properties under the plug-in's URI.
    return juce::String ("des:") + lv2Uri (format) + ":" + parameterId;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, BuiltFormat format,
                                              const juce::String& parameterId)
{
    // Parameters that are not HostedAudioProcessorParameter are skipped; null means no hosted ID
    // matched.
    const auto wanted = hostParameterId (format, parameterId);
    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

void setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue, float minimum, float maximum)
{
    // Wrapping the change in a gesture mirrors host automation; the plain value maps linearly, so
    // 80 in a 0 to 100 range is sent as 0.8.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost ((plainValue - minimum) / (maximum - minimum));
    parameter.endChangeGesture();
}

float largestDelayedDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                int channel, int delay, int from, int to)
{
    float largest = 0.0f;
    const auto* out = output.getReadPointer (channel);
    const auto* in = input.getReadPointer (channel);
    // Starting at max(from, delay) keeps i - delay at zero or above; with delay 64 and from 0, the
    // first output sample compared is 64. An empty range returns 0.
    for (int i = juce::jmax (from, delay); i < to; ++i)
        largest = juce::jmax (largest, std::abs (out[i] - in[i - delay]));
    return largest;
}

int bestLag (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int channel,
             int from, int to, int lowest, int highest)
{
    const auto* out = output.getReadPointer (channel);
    const auto* in = input.getReadPointer (channel);
    int best = -1;
    double bestScore = -1.0;
    // Scores are raw sums of out[i] * in[i - lag], not normalised, and each lag's sum starts at
    // max(from, lag), so larger lags sum fewer samples. A tie keeps the smaller lag, and -1 comes
    // back when no lag scores above -1, including when lowest exceeds highest.
    for (int lag = lowest; lag <= highest; ++lag)
    {
        double score = 0.0;
        for (int i = juce::jmax (from, lag); i < to; ++i)
            score += (double) out[i] * in[i - lag];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Stops at the first NaN or infinity in any channel.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
