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

/** The factory presets, one "index  name" line each, then the user presets, one "user  name" line each. A
    user preset file that cannot be read adds a message naming it to problems when given. */
juce::String listPresets (juce::StringArray* problems = nullptr);

/** Stores a state (from makeState) as the user preset of that name: a factory name is refused, and an
    existing user preset unless replace is true. Returns an empty string on success, else why not. */
juce::String saveUserPreset (const juce::String& name, const juce::MemoryBlock& state, bool replace);

/** The parameters, one line each with ID, name, range and default, in the parameters' own texts. */
juce::String listParameters();
} // namespace Tolvane::Render
