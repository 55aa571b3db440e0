#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Type of the saved state tree and of its XML root element.
inline const juce::Identifier stateTreeType { "Talkwerks" };

// The seventeen host parameters, in host index order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
