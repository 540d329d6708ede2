/*
 * Cuts the number off the front of a text one character at a time and converts just that part, so
 * the result is finite whatever follows it.
 */
#include "LeadingNumber.h"

namespace Tolvane
{
float readLeadingNumber (const juce::String& text)
{
    auto source = text.getCharPointer().findEndOfWhitespace();
    juce::String number;
    auto take = [&source, &number] { number += juce::String::charToString (source.getAndAdvance()); };

    if (*source == '+' || *source == '-')
        take();

    auto hasDigits = false;
    while (source.isDigit() || *source == '.')
    {
        hasDigits = hasDigits || source.isDigit();
        take();
    }

    if (! hasDigits)
        return 0.0f;

    if (*source == 'e' || *source == 'E')
    {
        const auto mantissa = number;
        take();

        if (*source == '+' || *source == '-')
            take();

        // Four exponent digits already take any float out of range; more would only overflow the reader.
        int exponentDigits = 0;
        for (; source.isDigit() && exponentDigits < 4; ++exponentDigits)
            take();

        // An "e" with no digits after it belongs to the text: "5em" reads as 5.
        if (exponentDigits == 0)
            number = mantissa;
    }

    // Clamping while still in double turns "1e99" into 1e30 instead of an infinite float.
    return (float) juce::jlimit (-1.0e30, 1.0e30, number.getDoubleValue());
}
} // namespace Tolvane
