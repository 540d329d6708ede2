#pragma once

#include <juce_core/juce_core.h>

namespace Tolvane
{
/** The decimal number at the start of a text (sign, digits, point, exponent), or 0 when there is none. The
    number is cut out before JUCE reads it: JUCE's reader also accepts "nan" and "inf", and overflows on long
    exponents. */
float readLeadingNumber (const juce::String& text);
} // namespace Tolvane
