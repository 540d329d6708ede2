#pragma once

#include <cstddef>

namespace Tolvane
{
/** False when the XML text of a wrapped state block is not valid UTF-8 or not plain well-formed XML of limited
    depth. JUCE's XML reader can run past the end of broken UTF-8, never finishes some malformed texts and recurses
    once per level, so only blocks that pass are handed to it. Blocks too short to hold text pass: the decoder
    rejects them itself. */
bool isWellFormedStateBlock (const void* data, int sizeInBytes);

/** The same check for XML text on its own, such as a preset file's: false unless it is valid UTF-8 and plain
    well-formed XML of limited depth. */
bool isWellFormedStateText (const char* text, size_t length);
} // namespace Tolvane
