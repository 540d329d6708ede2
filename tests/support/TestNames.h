#pragma once

#include <cctype>
#include <string>

namespace Tolvane::Testing
{
/** A readable test-case name from free text: words capitalised and run together, anything but letters, digits
    and underscores dropped ("2.5 kHz" becomes "25KHz", "missing element" becomes "MissingElement"). */
inline std::string caseName (const std::string& text)
{
    std::string name;
    bool wordStart = true;

    for (const auto c : text)
    {
        const auto u = static_cast<unsigned char> (c);

        if (std::isalnum (u) || c == '_')
        {
            name += wordStart ? (char) std::toupper (u) : c;
            wordStart = false;
        }
        else
        {
            wordStart = wordStart || c == ' ';
        }
    }

    return name;
}
} // namespace Tolvane::Testing
