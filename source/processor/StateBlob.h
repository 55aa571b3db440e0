#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The saved-state blob: magic 0x21324356, the XML length N, N bytes of
// single-line XML, one zero byte (little-endian throughout).
namespace StateBlob
{
inline constexpr juce::uint32 magicNumber = 0x21324356;

void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The parsed XML, or nullptr for a blob that is too short, has the wrong
// magic number, declares no text, or whose text is not well-formed XML.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
} // namespace StateBlob
