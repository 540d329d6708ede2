#pragma once

namespace Tolvane
{
/** False when the XML text of a wrapped state block is not valid UTF-8 or not plain well-formed XML of limited
    depth. JUCE's XML reader can run past the end of broken UTF-8, never finishes some malformed texts and recurses
    once per level, so only blocks that pass are handed to it. Blocks too short to hold text pass: the decoder
    rejects them itself. */
bool isWellFormedStateBlock (const void* data, int sizeInBytes);
} // namespace Tolvane
