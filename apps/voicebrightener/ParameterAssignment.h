#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets one parameter from text given by the user. Returns an empty string on
// success, or a message naming what is wrong (unknown ID, not a number, out of range).
juce::String assignParameter (juce::AudioProcessorValueTreeState& parameters,
                              const juce::String& id, const juce::String& valueText);
