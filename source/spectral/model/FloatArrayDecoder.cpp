/*
 * Turns one stored weight array into floats. A JSON array of numbers is converted item by item. A
 * JSON array of strings goes through a base64 reader that decodes the chunks in sequence as one
 * text, then assembles little-endian float32 values from the bytes. Every malformed input throws
 * ModelLoadError prefixed with the caller's label.
 */
#include "spectral/model/FloatArrayDecoder.h"

#include "spectral/model/ModelLoadError.h"
#include <array>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace nn
{
namespace
{

constexpr int invalidSextet = -1;

// Maps each byte to its 6-bit value in the standard base64 alphabet, and every other byte to -1.
// '=' is not in the alphabet, so it also maps to -1 and stops the fast path in feed.
constexpr std::array<int, 256> makeSextetTable()
{
    std::array<int, 256> table {};
    for (auto& entry : table)
        entry = invalidSextet;

    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char> (alphabet[i])] = i;
    return table;
}

constexpr auto sextetTable = makeSextetTable();

// Decodes the chunks as one text without joining them first; the chunk
// boundaries need not fall on 4-character groups.
class Base64FloatReader
{
public:
    // textLength: all chunks' characters together, which bounds the bytes.
    Base64FloatReader (const std::string& what, size_t textLength) : what (what), bytes (textLength / 4 * 3) {}

    void feed (const std::string& chunk)
    {
        const auto* text = reinterpret_cast<const unsigned char*> (chunk.data());
        size_t i = 0;

        // Whole groups of four data characters, nearly all of a file, a group
        // at a time. Padding, a bad character or a group split between chunks
        // stops this and goes through the character rules below.
        if (groupLength == 0 && padding == 0)
        {
            for (; i + 4 <= chunk.size(); i += 4)
            {
                // Valid entries are 0 to 63, so OR-ing the four is negative exactly when one of
                // them is padding or a non-base64 byte.
                const int a = sextetTable[text[i]], b = sextetTable[text[i + 1]];
                const int c = sextetTable[text[i + 2]], d = sextetTable[text[i + 3]];
                if ((a | b | c | d) < 0)
                    break;
                // Packs the four sextets into 24 bits with the first character highest. For
                // example, "AAAB" gives 1, which is written as the bytes 0, 0, 1.
                writeGroup (std::uint32_t (a << 18 | b << 12 | c << 6 | d));
            }
        }

        // Whatever the fast loop left goes one character at a time, so a group can carry over into
        // the next chunk: a tail shorter than four, or the rest of the chunk after a break.
        for (; i < chunk.size(); ++i)
            feedCharacter (static_cast<char> (text[i]));
    }

    std::vector<float> finish()
    {
        if (groupLength != 0)
            fail ("is not a whole number of 4-character base64 groups");
        if (padding > 2)
            fail ("has more than two '=' padding characters");

        // Each '=' was pushed as a zero sextet, which writes one byte too many. For example,
        // "AAA=" writes 3 bytes and keeps 2.
        const size_t byteCount = written - static_cast<size_t> (padding);
        if (byteCount % 4 != 0)
            fail ("decodes to " + std::to_string (byteCount) + " bytes, not a whole number of float32 values");

        std::vector<float> values (byteCount / 4);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto* b = bytes.data() + 4 * i;
            // The bytes are assembled as little-endian whatever the host order is; memcpy then
            // reinterprets the bits as a float.
            const std::uint32_t bits = std::uint32_t (b[0]) | (std::uint32_t (b[1]) << 8)
                                     | (std::uint32_t (b[2]) << 16) | (std::uint32_t (b[3]) << 24);
            std::memcpy (&values[i], &bits, sizeof (float));
        }
        return values;
    }

private:
    void feedCharacter (char c)
    {
        // '=' still completes its group as a zero sextet. Any data character after it fails below.
        if (c == '=')
        {
            ++padding;
            pushSextet (0);
            return;
        }

        const int sextet = sextetTable[static_cast<unsigned char> (c)];
        // The alphabet check runs before the padding check, so a non-base64 byte after '=' is
        // reported as not base64.
        if (sextet == invalidSextet)
            fail ("holds a character that is not base64");
        if (padding > 0)
            fail ("has data after its '=' padding");
        pushSextet (sextet);
    }

    void pushSextet (int sextet)
    {
        // group is cleared after every fourth sextet, so it never holds more than 24 bits.
        group = (group << 6) | static_cast<std::uint32_t> (sextet);
        if (++groupLength == 4)
        {
            writeGroup (group);
            group = 0;
            groupLength = 0;
        }
    }

    // Every group is four of the text's characters, so the bytes sized for
    // the whole text always have room.
    void writeGroup (std::uint32_t bits)
    {
        bytes[written++] = static_cast<std::uint8_t> (bits >> 16);
        bytes[written++] = static_cast<std::uint8_t> (bits >> 8);
        bytes[written++] = static_cast<std::uint8_t> (bits);
    }

    [[noreturn]] void fail (const std::string& problem) const
    {
        throw ModelLoadError (what + ": base64 text " + problem);
    }

    // what is held by reference, so the string passed in must outlive the reader, as it does
    // inside decodeFloatArray.
    const std::string& what;
    std::vector<std::uint8_t> bytes;
    size_t written = 0;
    std::uint32_t group = 0;
    int groupLength = 0;
    int padding = 0;
};

} // namespace

std::vector<float> decodeFloatArray (const nlohmann::json& array, const std::string& what)
{
    if (! array.is_array())
        throw ModelLoadError (what + ": expected an array of base64 strings or numbers");

    // The first item's type picks the format. An empty array falls through to the numeric branch
    // and yields an empty vector.
    if (! array.empty() && array.front().is_string())
    {
        // The lengths are summed first so the reader can size its byte buffer once, at textLength
        // / 4 * 3 bytes.
        size_t textLength = 0;
        for (const auto& chunk : array)
        {
            if (! chunk.is_string())
                throw ModelLoadError (what + ": mixes base64 strings with other values");
            textLength += chunk.get_ref<const std::string&>().size();
        }
        Base64FloatReader reader (what, textLength);
        for (const auto& chunk : array)
            reader.feed (chunk.get_ref<const std::string&>());
        return reader.finish();
    }

    std::vector<float> values;
    values.reserve (array.size());
    for (const auto& number : array)
    {
        if (! number.is_number())
            throw ModelLoadError (what + ": expected only numbers in a plain float array");
        // get<float> accepts both integer and floating JSON numbers and narrows them to float.
        values.push_back (number.get<float>());
    }
    return values;
}

} // namespace nn
