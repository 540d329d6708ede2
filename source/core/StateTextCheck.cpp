/*
 * Decides whether state text may go on to the XML reader, without building anything from it.
 * isWellFormedStateBlock finds the text behind a block's eight-byte header and hands it to
 * isWellFormedStateText, which tests size and UTF-8 and then runs a scanner over the bytes. The
 * scanner's methods share one cursor, position, which only moves forward and is not put back on
 * failure, so the first false must end the whole check.
 */
#include "StateTextCheck.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <limits>

namespace Tolvane
{
namespace
{
/** A strict check, without recursion, that state text is plain well-formed XML: an optional declaration, then
    one tree of elements at most a few levels deep, with quoted attributes, text and character references, and
    no comments, CDATA, doctype or control characters. JUCE's XML reader never finishes some malformed texts
    and recurses once per level, so only text that passes this check is handed to it. */
class StateTextCheck
{
public:
    StateTextCheck (const char* text, size_t length) noexcept : position (text), end (text + length) {}

    bool isWellFormed() noexcept
    {
        skipSpace();

        if (startsWith ("<?xml") && ! skipDeclaration())
            return false;

        skipSpace();

        if (! readElementTree())
            return false;

        skipSpace();
        // Bytes left after the root element, such as a second root, make the text fail.
        return position == end;
    }

private:
    // Points into the checked text and owns nothing, so it is valid only as long as that text.
    struct Name
    {
        const char* start = nullptr;
        size_t length     = 0;

        bool operator== (const Name& other) const noexcept
        {
            return length == other.length && std::memcmp (start, other.start, length) == 0;
        }
    };

    static constexpr int maxDepth = 8;

    // Keeps the names of the open elements in a fixed array. The outer loop reads one start tag a
    // turn, the inner loop the text and end tags after it. For an element a that holds a
    // self-closing b, a is pushed (depth 1), b leaves the depth at 1, and the end tag of a brings
    // it to 0, which ends the tree.
    bool readElementTree() noexcept
    {
        std::array<Name, maxDepth> openElements;
        int depth = 0;

        for (;;)
        {
            Name name;
            bool selfClosing = false;

            if (! readStartTag (name, selfClosing))
                return false;

            if (! selfClosing)
            {
                // Tested before the push, so the index stays within 0 to 7: a ninth element open
                // at once fails, while a self-closing one inside eight open ones passes.
                if (depth == maxDepth)
                    return false;

                openElements[(size_t) depth++] = name;
            }

            // Content up to the next start tag, closing elements on the way.
            for (;;)
            {
                if (depth == 0)
                    return true;

                if (! skipText() || position == end)
                    return false;

                // The cursor is on a '<' here. Anything but an end tag goes back to readStartTag,
                // which needs a name right after the '<' and so turns down comments and CDATA.
                if (! startsWith ("</"))
                    break;

                position += 2;
                Name closing;

                if (! readName (closing) || ! consumeAfterSpace ('>'))
                    return false;

                if (! (closing == openElements[(size_t) depth - 1]))
                    return false;

                --depth;
            }
        }
    }

    bool readStartTag (Name& name, bool& selfClosing) noexcept
    {
        if (! consume ('<') || ! readName (name))
            return false;

        for (;;)
        {
            const auto hadSpace = skipSpace();

            if (startsWith ("/>"))
            {
                position += 2;
                selfClosing = true;
                return true;
            }

            if (consume ('>'))
                return true;

            Name attribute;
            // An attribute needs whitespace before it: in a="1"b="2" the second one fails, as
            // hadSpace is false after the closing quote.
            if (! hadSpace || ! readName (attribute) || ! consumeAfterSpace ('='))
                return false;

            skipSpace();

            if (! readQuoted())
                return false;
        }
    }

    bool readQuoted() noexcept
    {
        if (position == end || (*position != '"' && *position != '\''))
            return false;

        const auto quote = *position++;

        while (position < end && *position != quote)
            if (*position == '<' || ! skipCharacter())
                return false;

        return consume (quote);
    }

    /** Text up to the next '<'. */
    bool skipText() noexcept
    {
        while (position < end && *position != '<')
            if (! skipCharacter())
                return false;

        return true;
    }

    // The caller makes sure that position is before end, as the byte is read without a test.
    bool skipCharacter() noexcept
    {
        if (*position == '&')
            return readReference();

        if (isControl (*position))
            return false;

        ++position;
        return true;
    }

    bool readReference() noexcept
    {
        ++position;

        if (consume ('#'))
        {
            const auto hex   = consume ('x');
            auto isDigitHere = [this, hex]
            {
                const auto c = (juce::juce_wchar) (unsigned char) *position;
                return hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : juce::CharacterFunctions::isDigit (c);
            };

            int digits = 0;
            // The loop may take a ninth digit, so that digits becomes 9 and the test below fails;
            // eight digits followed by ';' pass.
            while (position < end && digits <= 8 && isDigitHere())
            {
                ++position;
                ++digits;
            }

            return digits >= 1 && digits <= 8 && consume (';');
        }

        Name entity;
        return readName (entity) && consume (';');
    }

    bool skipDeclaration() noexcept
    {
        while (position < end && ! startsWith ("?>"))
            if (isControl (*position++))
                return false;

        if (! startsWith ("?>"))
            return false;

        position += 2;
        return true;
    }

    bool readName (Name& name) noexcept
    {
        name.start = position;

        while (position < end && isNameCharacter (*position, position == name.start))
            ++position;

        name.length = (size_t) (position - name.start);
        return name.length > 0;
    }

    // The char overloads know ASCII letters and digits only, so a byte of a multi-byte UTF-8
    // character ends a name.
    static bool isNameCharacter (char c, bool first) noexcept
    {
        return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':'
               || (! first && (juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.'));
    }

    static bool isControl (char c) noexcept { return (unsigned char) c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

    /** Skips whitespace; true when there was some. */
    bool skipSpace() noexcept
    {
        const auto start = position;

        while (position < end && juce::CharacterFunctions::isWhitespace (*position))
            ++position;

        return position != start;
    }

    bool startsWith (const char* text) const noexcept
    {
        const auto length = std::strlen (text);
        return (size_t) (end - position) >= length && std::memcmp (position, text, length) == 0;
    }

    bool consumeAfterSpace (char c) noexcept
    {
        skipSpace();
        return consume (c);
    }

    bool consume (char c) noexcept
    {
        if (position == end || *position != c)
            return false;

        ++position;
        return true;
    }

    const char* position;
    const char* end;
};
} // namespace

bool isWellFormedStateBlock (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short to hold any text: the decoder rejects it

    const auto* header        = static_cast<const char*> (data);
    // A declared length above the int range turns negative here and takes the exit below.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (header + 4);

    if (declaredLength <= 0)
        return true; // the decoder rejects it

    // The decoder reads up to the declared length, the end of the block or the first zero byte.
    const auto* text  = header + 8;
    // A block of 108 bytes that declares 500 is searched for at most 100 bytes, so neither a wrong
    // length nor a missing zero byte leads past the block.
    const auto length = ::strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, declaredLength));

    return isWellFormedStateText (text, length);
}

bool isWellFormedStateText (const char* text, size_t length)
{
    // The size is tested first because the cast to int would change a larger one. Empty text fails
    // in the scanner, which needs a start tag, and so does a zero byte inside the text, as a
    // control character.
    return length <= (size_t) std::numeric_limits<int>::max()
           && juce::CharPointer_UTF8::isValidString (text, (int) length) && StateTextCheck (text, length).isWellFormed();
}
} // namespace Tolvane
