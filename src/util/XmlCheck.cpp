#include "util/XmlCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace drv
{
namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Any byte of a multi-byte UTF-8 sequence counts as a name character: the
// text is valid UTF-8 already, and no markup character is above 0x7f.
bool isNameStart (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar (char c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isXmlChar (uint32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

class Checker
{
public:
    Checker (std::string_view t, int depthLimit) : text (t), maxDepth (depthLimit) {}

    bool document()
    {
        if (startsWith ("<?xml") && pos + 5 < text.size() && isSpace (text[pos + 5]))
            if (! declaration())
                return false;
        if (! misc())
            return false;
        if (! element())
            return false;
        return misc() && pos == text.size();
    }

private:
    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    bool startsWith (std::string_view s) const { return text.substr (pos).substr (0, s.size()) == s; }

    void skipSpace()
    {
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
    }

    bool name (std::string_view& out)
    {
        const auto start = pos;
        if (atEnd() || ! isNameStart (text[pos]))
            return false;
        while (! atEnd() && isNameChar (text[pos]))
            ++pos;
        out = text.substr (start, pos - start);
        return true;
    }

    // Whitespace, comments and processing instructions, before or after the root.
    bool misc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! processingInstruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool comment()
    {
        pos += 4;
        const auto end = text.find ("--", pos);
        if (end == std::string_view::npos || end + 2 >= text.size() || text[end + 2] != '>')
            return false;
        if (! plainChars (text.substr (pos, end - pos)))
            return false;
        pos = end + 3;
        return true;
    }

    // <?xml version="1.x" encoding="…" standalone="yes|no"?>, the last two optional.
    bool declaration()
    {
        pos += 5;
        const auto field = [this] (std::string_view key, bool (*valid) (std::string_view)) {
            const auto start = pos;
            skipSpace();
            std::string_view found;
            if (start == pos || ! name (found) || found != key)
            {
                pos = start;
                return false;
            }
            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            const char q = peek();
            const auto end = text.find (q, pos + 1);
            if ((q != '"' && q != '\'') || end == std::string_view::npos || ! valid (text.substr (pos + 1, end - pos - 1)))
                return false;
            pos = end + 1;
            return true;
        };
        const auto version = [] (std::string_view v) {
            return v.size() > 2 && v.substr (0, 2) == "1." && std::all_of (v.begin() + 2, v.end(), [] (char c) { return c >= '0' && c <= '9'; });
        };
        // The text is UTF-8 whatever it says; a declaration naming another
        // encoding describes some other text.
        const auto encoding = [] (std::string_view v) {
            return v.size() == 5 && (v[0] | 0x20) == 'u' && (v[1] | 0x20) == 't' && (v[2] | 0x20) == 'f' && v[3] == '-'
                && v[4] == '8';
        };
        const auto standalone = [] (std::string_view v) { return v == "yes" || v == "no"; };
        if (! field ("version", version))
            return false;
        field ("encoding", encoding);
        field ("standalone", standalone);
        skipSpace();
        if (! startsWith ("?>"))
            return false;
        pos += 2;
        return true;
    }

    // The name "xml" in any case is reserved for the declaration at the very start.
    bool processingInstruction()
    {
        pos += 2;
        std::string_view target;
        if (! name (target))
            return false;
        const bool reserved = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm'
                           && (target[2] | 0x20) == 'l';
        if (reserved)
            return false;
        const auto end = text.find ("?>", pos);
        if (end == std::string_view::npos || (end > pos && ! isSpace (text[pos])))
            return false;
        if (! plainChars (text.substr (pos, end - pos)))
            return false;
        pos = end + 2;
        return true;
    }

    // Text that needs no escaping but must still hold only XML characters.
    static bool plainChars (std::string_view s)
    {
        return std::all_of (s.begin(), s.end(), [] (char c) {
            const auto u = static_cast<unsigned char> (c);
            return u >= 0x20 || u == 0x9 || u == 0xa || u == 0xd;
        });
    }

    // After '&': a predefined entity or a character reference, then ';'.
    bool reference()
    {
        ++pos;
        const auto end = text.find (';', pos);
        if (end == std::string_view::npos)
            return false;
        const auto body = text.substr (pos, end - pos);
        pos = end + 1;
        if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
            return true;
        if (body.size() < 2 || body[0] != '#')
            return false;
        const bool hex = body[1] == 'x';
        const auto digits = body.substr (hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t value = 0;
        for (const char c : digits)
        {
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t> (c - '0');
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = static_cast<uint32_t> ((c | 0x20) - 'a' + 10);
            else
                return false;
            value = value * (hex ? 16u : 10u) + d;
        }
        return isXmlChar (value);
    }

    bool attributeValue()
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (! atEnd() && text[pos] != quote)
        {
            const char c = text[pos];
            if (c == '<' || ! plainChars (std::string_view (&text[pos], 1)))
                return false;
            if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        if (atEnd())
            return false;
        ++pos;
        return true;
    }

    // After the name of a start tag: attributes, then '>' or "/>".
    bool startTagRest (bool& empty)
    {
        std::vector<std::string_view> names;
        for (;;)
        {
            const bool spaced = ! atEnd() && isSpace (text[pos]);
            skipSpace();
            if (startsWith ("/>") || startsWith (">"))
            {
                empty = peek() == '/';
                pos += empty ? 2 : 1;
                std::sort (names.begin(), names.end());
                return std::adjacent_find (names.begin(), names.end()) == names.end();
            }
            std::string_view attribute;
            if (! spaced || ! name (attribute))
                return false;
            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            if (! attributeValue())
                return false;
            names.push_back (attribute);
        }
    }

    // Character data up to the next '<' (or the end).
    bool charData()
    {
        while (! atEnd() && text[pos] != '<')
        {
            const char c = text[pos];
            if (c == '&')
            {
                if (! reference())
                    return false;
                continue;
            }
            if (c == ']' && startsWith ("]]>"))
                return false;
            if (! plainChars (std::string_view (&text[pos], 1)))
                return false;
            ++pos;
        }
        return true;
    }

    // The root element and everything inside it, in one loop: open elements
    // are kept on an explicit stack of names, so no nesting reaches the call stack.
    bool element()
    {
        std::vector<std::string_view> open;
        do
        {
            if (! open.empty() && ! charData())
                return false;
            if (atEnd())
                return false;
            if (startsWith ("</"))
            {
                pos += 2;
                std::string_view closing;
                if (open.empty() || ! name (closing) || closing != open.back())
                    return false;
                skipSpace();
                if (peek() != '>')
                    return false;
                ++pos;
                open.pop_back();
            }
            else if (startsWith ("<!--"))
            {
                if (open.empty() || ! comment())
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                const auto end = text.find ("]]>", pos + 9);
                if (open.empty() || end == std::string_view::npos || ! plainChars (text.substr (pos + 9, end - pos - 9)))
                    return false;
                pos = end + 3;
            }
            else if (startsWith ("<?"))
            {
                // Only around the root: inside an element, the framework's parser
                // loops for ever on an instruction followed by text, and a saved
                // block never holds one there.
                return false;
            }
            else
            {
                if (peek() != '<')
                    return false;
                ++pos;
                std::string_view tag;
                bool empty = false;
                if (! name (tag) || ! startTagRest (empty))
                    return false;
                if (! empty)
                {
                    if (static_cast<int> (open.size()) >= maxDepth)
                        return false;
                    open.push_back (tag);
                }
            }
        } while (! open.empty());
        return true;
    }

    std::string_view text;
    size_t pos = 0;
    int maxDepth;
};
} // namespace

bool isWellFormedXml (std::string_view text, int maxDepth)
{
    return Checker (text, maxDepth).document();
}
} // namespace drv
