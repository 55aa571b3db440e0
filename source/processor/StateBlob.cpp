#include "processor/StateBlob.h"
#include "processor/WellFormedXml.h"

#include <string_view>

namespace StateBlob
{
void write (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    destination.reset();
    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) magicNumber);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    const auto textLength = (juce::uint32) (destination.getSize() - 9);
    auto* header = static_cast<char*> (destination.getData()) + 4;
    header[0] = (char) (textLength & 0xff);
    header[1] = (char) ((textLength >> 8) & 0xff);
    header[2] = (char) ((textLength >> 16) & 0xff);
    header[3] = (char) ((textLength >> 24) & 0xff);
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return {};

    // Read as signed: a declared length of 2^31 or more counts as "0 or less".
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // The text also ends at a zero byte, as it always has: the blob's own
    // terminator is part of it when the declared length runs past the data.
    std::string_view text (bytes + 8, (size_t) juce::jmin (declaredLength, sizeInBytes - 8));
    text = text.substr (0, text.find ('\0'));
    if (! WellFormedXml::check (text))
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    auto xml = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return {};
    return xml;
}
} // namespace StateBlob
