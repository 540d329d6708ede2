#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

namespace Tolvane::Render
{
/** Exit statuses of pelmara-render. */
namespace ExitStatus
{
inline constexpr int success     = 0;
inline constexpr int fileFailed  = 1; // at least one file did not render; the others did
inline constexpr int usage       = 2; // the command line or its settings cannot be used; nothing rendered
inline constexpr int interrupted = 130;
} // namespace ExitStatus

/** The block size pelmara-render processes with: the processor's own chunk size, so that no block is split and
    the per-block work is spread over as many samples as it can be. */
inline constexpr int commandLineBlockSize = 2048;

/** The whole of pelmara-render: reads the arguments (without the program name), prints listings and help on
    out, renders, reports progress and errors on err (a live bar when errIsTerminal), and returns the exit
    status. Raising interrupt stops the batch and removes what was being written. Message thread. */
int runRenderTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal,
                   const std::atomic<bool>& interrupt);
} // namespace Tolvane::Render
