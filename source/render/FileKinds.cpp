#include "FileKinds.h"

#include <cstring>

namespace Tolvane::Render
{
juce::String describeFileKind (mode_t mode)
{
    if (S_ISREG (mode))
        return "a regular file";
    if (S_ISDIR (mode))
        return "a directory";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISCHR (mode))
        return "a character device";
    if (S_ISBLK (mode))
        return "a block device";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

juce::String describeError (int errorNumber)
{
    return juce::String (std::strerror (errorNumber)).toLowerCase();
}
} // namespace Tolvane::Render
