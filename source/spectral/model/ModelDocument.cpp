#include "spectral/model/ModelDocument.h"

#include <array>
#include <string>
#include <vector>

namespace nn
{
namespace
{

using nlohmann::json;

// Characters a JSON string may hold as they are, with the same meaning inside
// and outside the lexer: printable ASCII except the quote and the backslash.
// (Control characters must be escaped; other bytes are checked as UTF-8.)
constexpr std::array<bool, 256> makePlainTable()
{
    std::array<bool, 256> table {};
    for (int c = 0x20; c < 0x7f; ++c)
        table[(size_t) c] = c != '"' && c != '\\';
    return table;
}

constexpr auto isPlain = makePlainTable();

struct LiftedString
{
    size_t ordinal; // among the document's string values, in text order
    std::string_view text;
};

struct LiftedDocument
{
    std::string rest; // the file with each lifted string emptied
    std::vector<LiftedString> strings;
};

bool isFollowedByColon (std::string_view text, size_t position)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\n' || text[position] == '\r' || text[position] == '\t'))
        ++position;
    return position < text.size() && text[position] == ':';
}

// The closing quote of a string whose text starts at `position`, stepping over
// escapes as the lexer does; npos for an unterminated string.
size_t closingQuote (std::string_view text, size_t position)
{
    while ((position = text.find_first_of ("\"\\", position)) != std::string_view::npos)
    {
        if (text[position] == '"')
            return position;
        position += 2; // the backslash and the character it escapes
    }
    return std::string_view::npos;
}

// Outside strings, JSON has no quotes, so every quote met between strings
// opens one. Keys stay in place: a parser callback cannot replace a key.
// For text that is not valid JSON the result only needs to be invalid too,
// which it is: emptying a string of plain characters changes no token's kind.
LiftedDocument liftPlainStrings (std::string_view text)
{
    LiftedDocument document;
    size_t copiedUpTo = 0, stringValues = 0;
    size_t open = 0;

    while ((open = text.find ('"', open)) != std::string_view::npos)
    {
        size_t close = open + 1;
        while (close < text.size() && isPlain[(unsigned char) text[close]])
            ++close;

        const bool plain = close < text.size() && text[close] == '"';
        if (! plain && (close = closingQuote (text, close)) == std::string_view::npos)
            break;

        if (! isFollowedByColon (text, close + 1))
        {
            if (plain && close > open + 1)
            {
                document.rest.append (text, copiedUpTo, open + 1 - copiedUpTo);
                document.strings.push_back ({ stringValues, text.substr (open + 1, close - open - 1) });
                copiedUpTo = close;
            }
            ++stringValues;
        }
        open = close + 1;
    }

    document.rest.append (text, copiedUpTo);
    return document;
}

} // namespace

json parseModelDocument (std::string_view text)
{
    const LiftedDocument lifted = liftPlainStrings (text);

    size_t stringValues = 0, restored = 0;
    const auto restore = [&] (int, json::parse_event_t event, json& parsed)
    {
        if (event == json::parse_event_t::value && parsed.is_string())
        {
            if (restored < lifted.strings.size() && lifted.strings[restored].ordinal == stringValues)
                parsed.get_ref<std::string&>().assign (lifted.strings[restored++].text);
            ++stringValues;
        }
        return true;
    };

    try
    {
        json document = json::parse (lifted.rest.begin(), lifted.rest.end(), restore);
        if (restored == lifted.strings.size())
            return document;
    }
    catch (const json::parse_error&)
    {
    }

    // A faulty file gets here (and, as a guard, a lifted string not put back):
    // parsing it as written throws the error with the fault's own position.
    return json::parse (text.begin(), text.end());
}

} // namespace nn
