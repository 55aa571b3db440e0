#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Our stand-in for the AAX client wrapper's registration step on machines
// without the AAX SDK: it builds the plug-in through createPluginFilter() the
// way the wrapper does, reads the identity the wrapper would publish from the
// JucePlugin_* values the core carries, and negotiates every standard AAX stem
// format pair with the processor.

struct StemFormat
{
    const char* name;
    juce::AudioChannelSet channels;
};

// The stem formats an AAX host offers, in the wrapper's order.
const std::vector<StemFormat>& aaxStemFormats();

struct OfferedFormat
{
    juce::String input, output;                    // stem format names
    juce::AudioProcessor::BusesLayout layout;      // the full layout the plug-in accepted
    juce::int32 realTimeId = 0, audioSuiteId = 0;  // plug-in type IDs, one per processing kind
};

struct PublishedParameter
{
    juce::String id, name, shortName;
    float defaultValue = 0.0f;
    int numSteps = 0;
    bool discrete = false, automatable = false;
};

struct AaxPluginDescription
{
    juce::String name, manufacturer, packageName, effectIdentifier;
    int versionCode = 0;
    juce::uint32 category = 0, manufacturerCode = 0, productCode = 0;
    bool canBypass = false, multiMono = false, audioSuite = false;
    bool midiInput = false, midiOutput = false, sideChain = false;
    std::vector<OfferedFormat> formats;
    std::vector<PublishedParameter> parameters;   // the wrapper's Master Bypass last
};

// Creates a processor exactly as the AAX wrapper does (wrapper type AAX).
std::unique_ptr<juce::AudioProcessor> createProcessorForAax();

AaxPluginDescription describeForAax();

// Whether the processor takes this main input/output pair, decided the way the
// wrapper decides it (each main bus asked in turn, other buses adjusted).
bool negotiateMainLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                          const juce::AudioChannelSet& output, juce::AudioProcessor::BusesLayout& fullLayout);
