#pragma once

#include <juce_core/juce_core.h>

namespace Tolvane::Render
{
/** The file a render writes: unnamed until it is complete where the file system allows it, so that nothing is
    left whatever ends the process; elsewhere a hidden partial file beside the target, which the next render
    into that folder removes once its process has gone. Deleted on every way out but moveIntoPlace. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    /** Whether the file could be created, with the system's reason when not. */
    const juce::Result& getCreationResult() const noexcept { return creation; }

    /** An unbuffered stream onto the file that records its first failure in status (the encoders report none,
        and some only write when they are destroyed). */
    std::unique_ptr<juce::OutputStream> createStream (juce::Result& status);

    /** Gives the finished file the target's name: replacing a regular file there when overwrite is true, or
        failing with "already exists" if one has appeared. */
    juce::Result moveIntoPlace (bool overwrite);

private:
    juce::File target, partial; // partial: the named file, when the unnamed one is not possible
    int descriptor        = -1;
    juce::Result creation = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

/** Why a render may not write to the file: it names something other than a regular file (a device, a FIFO, a
    socket, a directory), which is never replaced. Empty when it names a regular file or nothing. */
juce::String describeUnreplaceable (const juce::File& output);

/** Removes the partial files of renders whose processes no longer run from a folder. */
void removeStalePartialFiles (const juce::File& folder);
} // namespace Tolvane::Render
