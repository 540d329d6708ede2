/*
 * Creates the output under no name or a hidden one, lets a stream fill it, and gives it the
 * target's name as the last step. The constructor opens a descriptor that the stream borrows and
 * the destructor closes, so the stream has to be gone before the OutputFile is. An empty partial
 * means that no name on disk needs removing: either the file is unnamed or it is already in place.
 * The stale file sweep relies on the process id that partialNameFor puts into hidden names.
 */
#include "OutputFile.h"

#include "FileKinds.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Tolvane::Render
{
namespace
{
constexpr const char* partialMarker = ".partial-";

// For mix.wav in process 4242 the first name is ".mix.wav.partial-4242-0". The counter keeps
// renders to one target within a process apart. writerOfPartial parses this form, so both change
// together.
juce::String partialNameFor (const juce::File& target)
{
    static std::atomic<unsigned int> counter { 0 };
    return "." + target.getFileName() + partialMarker + juce::String ((int) ::getpid()) + "-"
           + juce::String (counter.fetch_add (1, std::memory_order_relaxed));
}

/** The process that wrote a partial file, from its name, or 0 when the name is no partial file's. */
int writerOfPartial (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.contains (partialMarker))
        return 0;

    // The last marker counts, because the target's own name may contain one too.
    const auto numbers = name.fromLastOccurrenceOf (partialMarker, false, false);
    const auto pid     = numbers.upToFirstOccurrenceOf ("-", false, false);
    const auto serial  = numbers.fromFirstOccurrenceOf ("-", false, false);
    // Nine digits at most keep the id within an int: 999999999 fits, while a longer number could
    // overflow and name some other process.
    if (pid.isEmpty() || serial.isEmpty() || ! pid.containsOnly ("0123456789") || ! serial.containsOnly ("0123456789")
        || pid.length() > 9)
        return 0;

    return pid.getIntValue();
}

juce::Result failedWith (int errorNumber)
{
    // A size limit ends a write with "file too large", which reads as if the audio were at fault.
    if (errorNumber == EFBIG)
        return juce::Result::fail ("the file size limit was reached (" + describeError (errorNumber) + ")");

    return juce::Result::fail (describeError (errorNumber));
}

/** Writes to a descriptor it does not own, by position, and records the first failure with its cause. */
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    // The status is held by reference and must outlive the stream, since a late write may still
    // set it.
    DescriptorOutputStream (int descriptorToUse, juce::Result& statusToSet)
        : descriptor (descriptorToUse),
          status (statusToSet)
    {
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Nothing moves in the file here; the next pwrite uses the position, so an encoder can go
        // back and rewrite its header.
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);

        // pwrite may take only part of the data, so the loop carries on behind the bytes that were
        // written.
        while (numBytes > 0)
        {
            const auto written = ::pwrite (descriptor, bytes, numBytes, (off_t) position);
            if (written < 0 && errno == EINTR)
                continue;

            // A write of 0 bytes sets no errno, so it is reported as a full disk. Later failures
            // leave the first cause in place.
            if (written <= 0)
            {
                if (status.wasOk())
                    status = failedWith (written < 0 ? errno : ENOSPC);
                return false;
            }

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return true;
    }

private:
    const int descriptor;
    juce::Result& status;
    juce::int64 position = 0;
};

bool canLinkUnnamedFiles()
{
    // An unnamed file gets its name through its /proc entry, so without /proc it could never be
    // put in place.
    return ::access ("/proc/self/fd", X_OK) == 0;
}
} // namespace

//==============================================================================
OutputFile::OutputFile (const juce::File& targetFile) : target (targetFile)
{
    const auto folder = target.getParentDirectory().getFullPathName();

    if (canLinkUnnamedFiles())
        descriptor = ::open (folder.toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);

    if (descriptor < 0)
    {
        // O_EXCL makes the open fail on an existing name instead of writing into a file that
        // belongs to someone else.
        partial    = target.getSiblingFile (partialNameFor (target));
        descriptor = ::open (partial.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            // The path is cleared so that the destructor does not unlink a file this object never
            // created.
            creation = failedWith (errno);
            partial  = juce::File();
        }
    }
}

OutputFile::~OutputFile()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (partial != juce::File())
        ::unlink (partial.getFullPathName().toRawUTF8());
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream (juce::Result& status)
{
    jassert (descriptor >= 0);
    return std::make_unique<DescriptorOutputStream> (descriptor, status);
}

juce::Result OutputFile::moveIntoPlace (bool overwrite)
{
    const auto to = target.getFullPathName();

    if (partial == juce::File())
    {
        // The unnamed file gets the target's name, or a hidden name first when it is to replace a file.
        const auto procPath = "/proc/self/fd/" + juce::String (descriptor);
        // linkat does not replace an existing file, so overwriting takes a hidden name first and
        // then the rename below.
        const auto linkName = overwrite ? target.getSiblingFile (partialNameFor (target)) : target;
        if (::linkat (AT_FDCWD, procPath.toRawUTF8(), AT_FDCWD, linkName.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW)
            != 0)
            return errno == EEXIST ? juce::Result::fail ("already exists") : failedWith (errno);

        if (! overwrite)
            return juce::Result::ok();

        // Recorded before the rename, so that the destructor removes the hidden name if a later
        // step fails.
        partial = linkName;
    }

    // This points into the path held by partial, so partial must stay unchanged until the last use
    // of it.
    const auto from = partial.getFullPathName().toRawUTF8();

    if (overwrite)
    {
        // rename would also replace a FIFO or a device node, so the kind of file is checked just
        // before it.
        if (const auto unreplaceable = describeUnreplaceable (target); unreplaceable.isNotEmpty())
            return juce::Result::fail (unreplaceable);
        if (::rename (from, to.toRawUTF8()) != 0)
            return failedWith (errno);
    }
    else if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) != 0)
    {
        if (errno == EEXIST)
            return juce::Result::fail ("already exists");

        // link refuses an existing name as well, so the fallback keeps the no-replace rule; the
        // hidden name is then dropped separately.
        if (errno != EINVAL && errno != ENOSYS) // a file system without the no-replace rename
            return failedWith (errno);

        if (::link (from, to.toRawUTF8()) != 0)
            return errno == EEXIST ? juce::Result::fail ("already exists") : failedWith (errno);

        ::unlink (from);
    }

    partial = juce::File();
    return juce::Result::ok();
}

//==============================================================================
juce::String describeUnreplaceable (const juce::File& output)
{
    struct stat status
    {
    };
    // A failed stat counts as nothing being there. stat follows links, so a link to a regular file
    // passes.
    if (::stat (output.getFullPathName().toRawUTF8(), &status) != 0 || S_ISREG (status.st_mode))
        return {};

    return "\"" + output.getFullPathName() + "\" is " + describeFileKind (status.st_mode)
           + "; only a regular file is ever replaced";
}

void removeStalePartialFiles (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
    {
        const auto pid = writerOfPartial (entry.getFile().getFileName());
        // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves
        // it gone; EPERM means it runs under another user, and its file stays.
        if (pid > 0 && pid != (int) ::getpid() && ::kill (pid, 0) != 0 && errno == ESRCH)
            entry.getFile().deleteFile();
    }
}
} // namespace Tolvane::Render
