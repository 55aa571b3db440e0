#pragma once

#include <string_view>

// A strict check of saved-state text before JUCE's parser sees it. JUCE's
// parser is lenient: it accepts an element that is never closed, a closing
// tag with another element's name and text after the root, and builds a
// partial tree from them, so a damaged blob would silently reset parameters.
namespace WellFormedXml
{
// Nesting deeper than this is refused; saved states nest two levels, and
// JUCE's parser and ValueTree::fromXml recurse once per level.
inline constexpr int maximumDepth = 32;

// True for valid UTF-8 holding an optional XML declaration and one element
// with ASCII names, nested at most maximumDepth deep, with matching tags,
// unique quoted attributes, known entity and character references, comments
// and CDATA inside elements, and nothing but white space around it.
bool check (std::string_view text);
} // namespace WellFormedXml
