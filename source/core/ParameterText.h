#pragma once

#include "core/LeadingNumber.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace Tolvane::ParameterText
{
/** A frequency as text: whole hertz below 1 kHz ("80 Hz"), kilohertz with one decimal from there ("1.5 kHz"). */
inline juce::String frequencyText (float hz)
{
    if (hz < 1000.0f)
        return juce::String (std::lround (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 1) + " kHz";
}

/** The frequency parameters' value-to-text; the maximum length is ignored. */
inline juce::String frequencyToText (float hz, int)
{
    return frequencyText (hz);
}

/** The number at the start of the text, in kilohertz when the text holds a k anywhere ("2.5k", "2.5 KHZ"). */
inline float textToFrequency (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

/** An amount from 0 to 1 with two decimals ("0.50"); the maximum length is ignored. */
inline juce::String amountToText (float value, int)
{
    return juce::String (value, 2);
}
} // namespace Tolvane::ParameterText
