/*
 * Puts file modes and error numbers into words, and reads small files whole under a size limit.
 * The read uses those words for its refusals, which are phrased to follow a caller's own
 * introduction.
 */
#include "FileKinds.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
juce::Result readBoundedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat status
    {
    };
    if (::stat (path, &status) != 0)
        return juce::Result::fail (errno == ENOENT ? juce::String ("no such file") : describeError (errno));

    if (! S_ISREG (status.st_mode))
        return juce::Result::fail ("it is " + describeFileKind (status.st_mode) + ", not a regular file");

    // The limit is shown in whole kilobytes, so 65536 becomes "64 KB". The same message serves the
    // check before the read and the one after it.
    const auto tooLarge = juce::Result::fail ("it is larger than " + juce::String (maxBytes / 1024) + " KB");
    if (status.st_size > maxBytes)
        return tooLarge;

    // O_NONBLOCK keeps the open from waiting for a writer if the name has come to mean a FIFO
    // since the check above.
    const auto descriptor = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return juce::Result::fail (describeError (errno));

    // Read to the limit and one byte past it: a file that grew meanwhile is still refused.
    data.setSize ((size_t) maxBytes + 1);
    size_t filled = 0;
    // A read may deliver less than was asked for, so it is repeated until the buffer is full or
    // the file ends. An interrupted call is simply tried again.
    while (filled < data.getSize())
    {
        const auto got = ::read (descriptor, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            // Kept before the close, which may change errno.
            const auto error = errno;
            ::close (descriptor);
            return juce::Result::fail (describeError (error));
        }
        if (got == 0)
            break;
        filled += (size_t) got;
    }

    ::close (descriptor);
    // Cuts the buffer to what was read. With a limit of 65536, a count of 65537 means that the
    // file is too large. The block is then still filled, so callers go by the result and not by
    // the data.
    data.setSize (filled);
    return filled > (size_t) maxBytes ? tooLarge : juce::Result::ok();
}
} // namespace Tolvane::Render
