#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace Tolvane::Render
{
/** What a file of this mode is, in the user's words ("a directory", "a FIFO", "a character device"). */
juce::String describeFileKind (mode_t mode);

/** The system's words for an error number, in lower case ("no space left on device"). */
juce::String describeError (int errorNumber);
/** Reads a whole regular file of at most maxBytes into data. Anything but a regular file is refused before it is
    opened (a FIFO would block), and a larger file before it is read; the reason is in the user's words. */
juce::Result readBoundedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);
} // namespace Tolvane::Render
