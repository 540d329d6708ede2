#pragma once

#include "RenderCommandLine.h"

namespace Tolvane::Render
{
/** The processor state a command line's --state, --preset and --set describe, or why it cannot be made. */
struct StateFromCommandLine
{
    juce::MemoryBlock state;
    juce::String error; // empty on success
};

/** Starts from the defaults and applies the state file, then the preset, then each assignment in order, each
    value read through its parameter's own text conversion. Message thread. */
StateFromCommandLine makeState (const CommandLine& commandLine);

/** The factory presets, one "index  name" line each. */
juce::String listPresets();

/** The parameters, one line each with ID, name, range and default, in the parameters' own texts. */
juce::String listParameters();
} // namespace Tolvane::Render
