#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Decides what a parsed saved state may change. replaceState takes the whole
// tree, and the framework reads any entry as a float, NaN and infinity
// included; so the tree is checked and mended before it is handed over.
namespace StateRestore
{
// The tree for replaceState: entries whose value is not a finite number keep
// the parameter's current value, finite values are clamped to the range, and
// entries a parameter lacks still return it to its default (as in older
// saved states). Nothing when the root is not the state tree's, or when no
// entry names a parameter with a usable value: such a document is damaged
// or foreign, and applying it would only reset every parameter.
std::optional<juce::ValueTree> treeToRestore (juce::XmlElement& document,
                                              juce::AudioProcessorValueTreeState& parameters);

// The number a stored value holds (surrounding white space allowed), or
// nothing for text that is not entirely one finite decimal number.
std::optional<double> finiteNumber (const juce::String& text);
} // namespace StateRestore
