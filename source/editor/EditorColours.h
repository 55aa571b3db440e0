#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours shared by several editor drawings (ARGB).
namespace EditorColours
{
inline const juce::Colour cyan { 0xff00ffff };       // "on" states, value tracks
inline const juce::Colour darkCyan { 0xff00b6b6 };   // hovered cyan text
inline const juce::Colour lightGrey { 0xffc4c4c4 };  // white darkened by 0.3
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour black { 0xff000000 };
} // namespace EditorColours
