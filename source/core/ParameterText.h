#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace Tolvane::ParameterText
{
/** The slope choices, steepness index 0 ... 6, as the host and the editor show them. */
inline const juce::StringArray& slopeNames()
{
    static const juce::StringArray names { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct",
                                           "72 dB/oct", "96 dB/oct", "Brickwall" };
    return names;
}

/** A frequency as text: whole hertz below 1 kHz ("80 Hz"), kilohertz with one decimal from there ("1.5 kHz"). */
inline juce::String frequencyText (float hz)
{
    if (hz < 1000.0f)
        return juce::String (std::lround (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 1) + " kHz";
}
} // namespace Tolvane::ParameterText
