/*
 * Builds the host parameter list. Three helpers wrap JUCE's float, bool and int parameter types,
 * each with an ID at version 1, and createParameterLayout adds the parameters one by one. The
 * order of the add calls is therefore the host index order, and the defaults here are what a fresh
 * instance starts with.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterIds.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const char* id, const char* name, float min, float max, float interval, float defaultValue)
{
    // The interval snaps every value to that step, e.g. amounts move in 0.1 steps.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (min, max, interval),
                                                             defaultValue));
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addInt (Layout& layout, const char* id, const char* name, int min, int max, int defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    Layout layout;
    addFloat (layout, id::denoisingAmount, "Denoising Amount", 0.0f, 100.0f, 0.1f, 25.0f);
    addFloat (layout, id::eqAmount, "EQ Amoung", 0.0f, 100.0f, 0.1f, 50.0f); // sic: hosts store this name
    addFloat (layout, id::compressorAmount, "Compressor Amount", 0.0f, 100.0f, 0.1f, 25.0f);
    // In dB. This range also bounds the automatic gain, through restartAutomaticLevel and the
    // publisher's conversion.
    addFloat (layout, id::loudnessAmount, "Loudness Amount", -20.0f, 40.0f, 0.1f, 0.0f);
    addBool (layout, id::denoisingToggle, "Denoising Switch", true);
    addBool (layout, id::eqToggle, "EQ Switch", true);
    addBool (layout, id::compressorToggle, "Compressor Switch", true);
    addBool (layout, id::loudnessToggle, "Loudness Switch", true);
    addBool (layout, id::autolevelToggle, "Auto Level Switch", false);
    // A float with step 1 rather than a choice parameter: values 0 to 3 index the target tables,
    // and the default 2 means −23 LUFS mono or −26 LUFS stereo.
    addFloat (layout, id::lufsTarget, "LUFS Target", 0.0f, 3.0f, 1.0f, 2.0f);
    addBool (layout, id::expertToggle, "Expert Mode", false);
    // Expert modes run 0 to 2 with the middle one as default; the settings record carries them as
    // floats.
    addInt (layout, id::noiseExpert, "Noise Expert", 0, 2, 1);
    addInt (layout, id::eqExpert, "EQ Expert", 0, 2, 1);
    addInt (layout, id::compExpert, "Compressor Expert", 0, 2, 1);
    addInt (layout, id::loudnessExpert, "Loudness Expert", 0, 2, 1);
    addBool (layout, id::bypass, "Bypass", false);
    addBool (layout, id::linkChannels, "Link Channels", true);
    return layout;
}
