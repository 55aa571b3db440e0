/*
 * Builds, without the AAX SDK, the description an AAX host would receive: identity from the
 * JucePlugin_* macros, the accepted main stem-format pairs, and the published parameters.
 * describeForAax creates a processor through createProcessorForAax and tries every pair from
 * aaxStemFormats with negotiateMainLayout, starting each time from the default bus layout. For
 * each accepted pair it records a real-time and an AudioSuite type ID. Parameters are published in
 * processor order, and a Master Bypass entry is added at the end when the processor has no bypass
 * parameter.
 */
#include "host/AaxDescription.h"

namespace
{
#if defined(JucePlugin_AAXDisableAudioSuite) && JucePlugin_AAXDisableAudioSuite
// False only when the macro is both defined and non-zero; if it is undefined, AudioSuite stays
// offered.
constexpr bool audioSuiteOffered = false;
#else
constexpr bool audioSuiteOffered = true;
#endif

// The AAX SDK's ID for the host's bypass control, added by the wrapper when
// the processor has no bypass parameter of its own.
constexpr const char* masterBypassId = "MasterBypass";

// The starting layout takes each bus's default channel set in bus order, or an empty set for a bus
// disabled by default.
juce::AudioProcessor::BusesLayout defaultLayout (const juce::AudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const bool isInput : { true, false })
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
        {
            const auto* bus = processor.getBus (isInput, i);
            (isInput ? layout.inputBuses : layout.outputBuses).add (bus->isEnabledByDefault() ? bus->getDefaultLayout()
                                                                                            : juce::AudioChannelSet());
        }
    return layout;
}

PublishedParameter publish (const juce::AudioProcessorParameter& parameter, const juce::String& id)
{
    PublishedParameter published;
    published.id = id;
    published.name = parameter.getName (31);   // AAX names are at most 31 characters
    // Four-character short name; AaxDescriptionTest requires it to be non-empty.
    published.shortName = parameter.getName (4);
    published.defaultValue = parameter.getDefaultValue();
    published.numSteps = parameter.getNumSteps();
    published.discrete = parameter.isDiscrete();
    published.automatable = parameter.isAutomatable();
    return published;
}
} // namespace

const std::vector<StemFormat>& aaxStemFormats()
{
    using Set = juce::AudioChannelSet;
    // Built once, on the first call; this order is the order of the description's formats, so mono
    // comes before stereo.
    static const std::vector<StemFormat> formats {
        { "mono", Set::mono() },
        { "stereo", Set::stereo() },
        { "LCR", Set::createLCR() },
        { "LCRS", Set::createLCRS() },
        { "quad", Set::quadraphonic() },
        { "5.0", Set::create5point0() },
        { "5.1", Set::create5point1() },
        { "6.0", Set::create6point0() },
        { "6.1", Set::create6point1() },
        { "7.0 SDDS", Set::create7point0SDDS() },
        { "7.1 SDDS", Set::create7point1SDDS() },
        { "7.0", Set::create7point0() },
        { "7.1", Set::create7point1() },
        { "7.0.2", Set::create7point0point2() },
        { "7.1.2", Set::create7point1point2() },
        { "ambisonic 1", Set::ambisonic (1) },
        { "ambisonic 2", Set::ambisonic (2) },
        { "ambisonic 3", Set::ambisonic (3) },
    };
    return formats;
}

std::unique_ptr<juce::AudioProcessor> createProcessorForAax()
{
    // Tags the next created processor as AAX, then resets the tag so that processors created later
    // elsewhere are not marked AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

bool negotiateMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                          const juce::AudioChannelSet& output, juce::AudioProcessor::BusesLayout& fullLayout)
{
    // Every pair is refused if even the default layout is unsupported.
    auto layout = defaultLayout (processor);
    if (! processor.checkBusesLayoutSupported (layout))
        return false;

    // Each main bus is asked in turn; a bus may adjust the others to fit.
    if (auto* bus = processor.getBus (true, 0))
        if (! bus->isLayoutSupported (input, &layout))
            return false;
    // The output is asked after the input, against the layout the input bus may already have
    // adjusted.
    if (auto* bus = processor.getBus (false, 0))
        if (! bus->isLayoutSupported (output, &layout))
            return false;

    // Accepting the output must not have changed the input again.
    if (processor.getBusCount (true) > 0 && layout.getMainInputChannelSet() != input)
        return false;
    // Both checks are skipped on a side that has no buses.
    if (processor.getBusCount (false) > 0 && layout.getMainOutputChannelSet() != output)
        return false;

    // Written only on success; on failure the caller's layout is left as it was.
    fullLayout = layout;
    return true;
}

AaxPluginDescription describeForAax()
{
    // Held for the whole function, since the MIDI flags, layouts, type IDs and parameters all come
    // from it.
    const auto processor = createProcessorForAax();

    AaxPluginDescription description;
    description.name = JucePlugin_Name;
    description.manufacturer = JucePlugin_Manufacturer;
    description.packageName = JucePlugin_Desc;
    description.effectIdentifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    description.versionCode = JucePlugin_VersionCode;
    description.category = (juce::uint32) (JucePlugin_AAXCategory);
    description.manufacturerCode = (juce::uint32) JucePlugin_AAXManufacturerCode;
    description.productCode = (juce::uint32) JucePlugin_AAXProductId;
    // The disable macros are negated, so a value of 0 means the capability is offered.
    description.canBypass = ! JucePlugin_AAXDisableBypass;
    description.multiMono = ! JucePlugin_AAXDisableMultiMono;
    description.audioSuite = audioSuiteOffered;
    // MIDI counts as present if any macro or the processor itself reports it.
    description.midiInput = JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect || processor->acceptsMidi();
    description.midiOutput = JucePlugin_ProducesMidiOutput || JucePlugin_IsSynth || processor->producesMidi();

    // Every input format is paired with every output format, 18 × 18 = 324 pairs, and refused
    // pairs are skipped.
    for (const auto& in : aaxStemFormats())
        for (const auto& out : aaxStemFormats())
        {
            juce::AudioProcessor::BusesLayout layout;
            if (! negotiateMainLayout (*processor, in.channels, out.channels, layout))
                continue;

            OfferedFormat offered;
            offered.input = in.name;
            offered.output = out.name;
            offered.layout = layout;
            // Two IDs for each pair; the last argument chooses AudioSuite (true) or real-time
            // (false).
            offered.realTimeId = processor->getAAXPluginIDForMainBusConfig (in.channels, out.channels, false);
            offered.audioSuiteId = processor->getAAXPluginIDForMainBusConfig (in.channels, out.channels, true);
            // Becomes true once any accepted layout has a mono second input bus, and stays true
            // from then on.
            description.sideChain = description.sideChain
                                    || (layout.inputBuses.size() > 1 && layout.inputBuses[1] == juce::AudioChannelSet::mono());
            description.formats.push_back (offered);
        }

    for (auto* parameter : processor->getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without an ID is published under its index as text, for example "3".
        description.parameters.push_back (publish (*parameter, withId != nullptr ? withId->paramID
                                                                                  : juce::String (parameter->getParameterIndex())));
    }
    if (processor->getBypassParameter() == nullptr)
    {
        // A temporary bool parameter that exists only to fill the published entry, which always
        // comes last.
        juce::AudioParameterBool masterBypass (masterBypassId, "Master Bypass", false);
        description.parameters.push_back (publish (masterBypass, masterBypassId));
    }
    return description;
}
