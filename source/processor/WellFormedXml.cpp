/*
 * Decides whether saved-state text is well-formed XML in two passes. hasOnlyXmlCharacters first
 * decodes the whole string as UTF-8 and rejects any code point XML forbids. A Reader then walks
 * the text once from the front with a single shared position. document reads an optional
 * declaration and then element, which keeps open tag names on its own stack instead of recursing
 * and hands each piece to startTag, characterData, reference, comment or skipPast. Every step
 * either advances the position or returns false, and check accepts only when the root element is
 * followed by nothing but white space.
 */
#include "processor/WellFormedXml.h"

#include <algorithm>
#include <vector>

namespace
{
bool isXmlCharacter (char32_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
           || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

// Valid UTF-8 without overlong forms or surrogates, and only characters XML allows.
bool hasOnlyXmlCharacters (std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];
        size_t length = 1;
        char32_t c = lead, smallest = 0;
        // The lead byte fixes the sequence length and the lowest code point that length may
        // encode; lead bytes 0x80..0xbf and 0xf8..0xff reach the final else and fail.
        if (lead >= 0x80)
        {
            if ((lead & 0xe0) == 0xc0) { length = 2; c = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; c = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; c = lead & 0x07u; smallest = 0x10000; }
            else return false;
        }
        // Compares against what is left rather than adding to i, so a sequence cut short by the
        // end of the text is rejected.
        if (length > text.size() - i)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        // smallest rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values
        // above 0x10ffff fail isXmlCharacter, so F4 90 80 80, which decodes to 0x110000, is
        // refused.
        if (c < smallest || ! isXmlCharacter (c))
            return false;
        i += length;
    }
    return true;
}

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Names are ASCII only: a byte above 0x7f neither starts nor continues a name, so a non-ASCII tag
// or attribute name fails.
bool startsName (char c) noexcept { return isLetter (c) || c == '_' || c == ':'; }
bool continuesName (char c) noexcept { return startsName (c) || isDigit (c) || c == '-' || c == '.'; }

// Reads the document front to back; every method returns false at the
// first thing that is not well-formed, leaving the position where it stopped.
class Reader
{
public:
    explicit Reader (std::string_view textToRead) : text (textToRead) {}

    bool document()
    {
        // The declaration is optional, but once "<?xml" is seen it must be followed by white space
        // and closed by "?>" with no '<' before it.
        if (consume ("<?xml") && (! isSpace (peek()) || ! skipPast ("?>", true)))
            return false;
        skipSpace();
        // Only white space may come before the root, so a leading comment or processing
        // instruction fails here.
        if (peek() != '<' || ! element())
            return false;
        skipSpace();
        return position == text.size();
    }

private:
    std::string_view text;
    size_t position = 0;

    // Returns '\0' past the end. hasOnlyXmlCharacters already refused NUL bytes, so '\0' can only
    // mean the end, and no character predicate accepts it.
    char peek() const noexcept { return position < text.size() ? text[position] : '\0'; }

    bool consume (std::string_view literal) noexcept
    {
        // substr stops at the end of the text, so a literal longer than what remains simply does
        // not match.
        if (text.substr (position, literal.size()) != literal)
            return false;
        position += literal.size();
        return true;
    }

    bool skipSpace() noexcept
    {
        const auto start = position;
        while (isSpace (peek()))
            ++position;
        // Reports whether anything was skipped; startTag needs this to demand white space before
        // each attribute.
        return position != start;
    }

    // Moves past the next `terminator`; markup may not start before it when
    // `plainText` is set (the XML declaration).
    bool skipPast (std::string_view terminator, bool plainText = false) noexcept
    {
        // With plainText, a '<' before the terminator fails, so the declaration cannot run on into
        // the markup that follows it.
        const auto end = text.find (terminator, position);
        if (end == std::string_view::npos
            || (plainText && text.substr (position, end - position).find ('<') != std::string_view::npos))
            return false;
        position = end + terminator.size();
        return true;
    }

    bool name (std::string_view& result) noexcept
    {
        const auto start = position;
        if (! startsName (peek()))
            return false;
        while (continuesName (peek()))
            ++position;
        result = text.substr (start, position - start);
        return true;
    }

    // After '&': one of the five predefined entities or a character reference.
    bool reference() noexcept
    {
        ++position;
        if (consume ("#"))
        {
            const bool hex = consume ("x");
            char32_t value = 0;
            const auto start = position;
            // The value is checked after each digit so it stays small: "&#x110000;" fails on its
            // sixth digit. Leading zeros are allowed.
            while (hex ? isHexDigit (peek()) : isDigit (peek()))
            {
                const char c = text[position++];
                const char32_t digit = isDigit (c) ? (char32_t) (c - '0') : (char32_t) ((c | 0x20) - 'a' + 10);
                value = value * (hex ? 16u : 10u) + digit;
                if (value > 0x10ffff)
                    return false;
            }
            // At least one digit and a closing ';' are required, and the value must be a character
            // XML allows, so "&#0;" fails.
            return position != start && consume (";") && isXmlCharacter (value);
        }
        for (const auto entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (consume (entity))
                return true;
        return false;
    }

    bool attributeValue() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;
        for (;;)
        {
            const char c = peek();
            // The end of the text is tested separately from '<' because peek returns '\0' there.
            if (position == text.size() || c == '<')
                return false;
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c != '&')
                ++position;
            else if (! reference())
                return false;
        }
    }

    // At '<': the tag's name, and whether it closes itself ("<a/>").
    bool startTag (std::string_view& tagName, bool& closesItself)
    {
        ++position;
        if (! name (tagName))
            return false;
        std::vector<std::string_view> attributes;
        for (;;)
        {
            // Each attribute needs white space before it, so in <a b="1"c="2"> the second
            // attribute fails, while "/>" or ">" may follow a value directly.
            const bool spaced = skipSpace();
            closesItself = consume ("/>");
            if (closesItself || consume (">"))
                break;
            std::string_view attribute;
            if (! spaced || ! name (attribute))
                return false;
            skipSpace();
            if (! consume ("="))
                return false;
            skipSpace();
            if (! attributeValue())
                return false;
            attributes.push_back (attribute);
        }
        // Duplicates end up next to each other after sorting; any adjacent pair of equal names
        // rejects the tag.
        std::sort (attributes.begin(), attributes.end());
        return std::adjacent_find (attributes.begin(), attributes.end()) == attributes.end();
    }

    // Text between tags, up to the next '<' or the end.
    bool characterData() noexcept
    {
        while (position < text.size() && peek() != '<')
        {
            // "]]>" may not appear in text, and each '&' must begin a valid reference.
            if (text.substr (position, 3) == "]]>")
                return false;
            if (peek() != '&')
                ++position;
            else if (! reference())
                return false;
        }
        return true;
    }

    bool comment() noexcept
    {
        // The first "--" after "<!--" must be the start of "-->", so "<!-- a -- b -->" fails.
        const auto end = text.find ("--", position);
        if (end == std::string_view::npos || text.substr (end, 3) != "-->")
            return false;
        position = end + 3;
        return true;
    }

    // The root element and everything inside it, without recursion.
    bool element()
    {
        // Holds the names of the elements still open; its size is the current depth.
        std::vector<std::string_view> open;
        do
        {
            std::string_view tagName;
            bool closesItself = false;
            if (! startTag (tagName, closesItself))
                return false;
            // A self-closing tag is never pushed. A self-closing root leaves the stack empty, so
            // the inner loop is skipped and the do-while ends at once.
            if (! closesItself)
                open.push_back (tagName);
            // With maximumDepth at 32, the 33rd open tag nested inside the others fails.
            if ((int) open.size() > WellFormedXml::maximumDepth)
                return false;

            while (! open.empty())
            {
                // Text runs up to the next '<'. Reaching the end of the text while an element is
                // still open means that element is never closed.
                if (! characterData() || position == text.size())
                    return false;
                if (consume ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else if (consume ("<![CDATA["))
                {
                    // CDATA content is passed over unchecked, up to the first "]]>".
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (consume ("</"))
                {
                    std::string_view closing;
                    // A closing tag must name the innermost open element, so <a><b></a> fails.
                    if (! name (closing) || closing != open.back())
                        return false;
                    skipSpace();
                    if (! consume (">"))
                        return false;
                    open.pop_back();
                }
                else if (position + 1 < text.size() && startsName (text[position + 1]))
                {
                    break; // a child element
                }
                else
                {
                    return false;
                }
            }
        } while (! open.empty());
        return true;
    }
};
} // namespace

namespace WellFormedXml
{
bool check (std::string_view text)
{
    // The character pass runs first, so Reader only ever sees valid UTF-8 without NUL bytes.
    return hasOnlyXmlCharacters (text) && Reader (text).document();
}
} // namespace WellFormedXml
