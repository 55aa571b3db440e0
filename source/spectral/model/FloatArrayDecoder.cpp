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
    explicit Base64FloatReader (const std::string& what) : what (what) {}

    void reserveForText (size_t characters) { bytes.reserve (characters / 4 * 3); }

    void feed (const std::string& chunk)
    {
        for (char c : chunk)
        {
            if (c == '=')
            {
                ++padding;
                pushSextet (0);
                continue;
            }

            const int sextet = sextetTable[static_cast<unsigned char> (c)];
            if (sextet == invalidSextet)
                fail ("holds a character that is not base64");
            if (padding > 0)
                fail ("has data after its '=' padding");
            pushSextet (sextet);
        }
    }

    std::vector<float> finish()
    {
        if (groupLength != 0)
            fail ("is not a whole number of 4-character base64 groups");
        if (padding > 2)
            fail ("has more than two '=' padding characters");

        bytes.resize (bytes.size() - static_cast<size_t> (padding));
        if (bytes.size() % 4 != 0)
            fail ("decodes to " + std::to_string (bytes.size()) + " bytes, not a whole number of float32 values");

        std::vector<float> values (bytes.size() / 4);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto* b = bytes.data() + 4 * i;
            const std::uint32_t bits = std::uint32_t (b[0]) | (std::uint32_t (b[1]) << 8)
                                     | (std::uint32_t (b[2]) << 16) | (std::uint32_t (b[3]) << 24);
            std::memcpy (&values[i], &bits, sizeof (float));
        }
        return values;
    }

private:
    void pushSextet (int sextet)
    {
        group = (group << 6) | static_cast<std::uint32_t> (sextet);
        if (++groupLength == 4)
        {
            bytes.push_back (static_cast<std::uint8_t> (group >> 16));
            bytes.push_back (static_cast<std::uint8_t> (group >> 8));
            bytes.push_back (static_cast<std::uint8_t> (group));
            group = 0;
            groupLength = 0;
        }
    }

    [[noreturn]] void fail (const std::string& problem) const
    {
        throw ModelLoadError (what + ": base64 text " + problem);
    }

    const std::string& what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t group = 0;
    int groupLength = 0;
    int padding = 0;
};

} // namespace

std::vector<float> decodeFloatArray (const nlohmann::json& array, const std::string& what)
{
    if (! array.is_array())
        throw ModelLoadError (what + ": expected an array of base64 strings or numbers");

    if (! array.empty() && array.front().is_string())
    {
        Base64FloatReader reader (what);
        size_t textLength = 0;
        for (const auto& chunk : array)
        {
            if (! chunk.is_string())
                throw ModelLoadError (what + ": mixes base64 strings with other values");
            textLength += chunk.get_ref<const std::string&>().size();
        }
        reader.reserveForText (textLength);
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
        values.push_back (number.get<float>());
    }
    return values;
}

} // namespace nn
