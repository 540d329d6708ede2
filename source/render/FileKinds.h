#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace Tolvane::Render
{
/** What a file of this mode is, in the user's words ("a directory", "a FIFO", "a character device"). */
juce::String describeFileKind (mode_t mode);

/** The system's words for an error number, in lower case ("no space left on device"). */
juce::String describeError (int errorNumber);
} // namespace Tolvane::Render
