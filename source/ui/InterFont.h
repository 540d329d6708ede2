#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Tolvane
{
/** The editor's typeface, "Inter", requested by name at the given height and style flags. */
inline juce::Font interFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font ("Inter", height, styleFlags);
}
} // namespace Tolvane
