#pragma once

#include "FileRenderer.h"

#include <optional>
#include <utility>
#include <vector>

namespace Tolvane::Render
{
/** What a pelmara-render command line asks for, before anything is checked against the processor. */
struct CommandLine
{
    juce::String preset;                                            // a name or an index; empty = none
    juce::String savePreset;                                        // --save-preset NAME; empty = render
    juce::File stateFile;                                           // a saved state; none when its path is empty
    std::vector<std::pair<juce::String, juce::String>> assignments; // --set ID=VALUE, in the order given
    std::optional<OutputFormat> format;                             // none = from -o's extension, else wav24
    double tailSeconds = 0.0;
    int jobs           = 0; // 0 = one per core
    juce::File outputFile;
    juce::File outputDirectory;
    bool force          = false;
    bool listPresets    = false;
    bool listParameters = false;
    bool help           = false;
    bool version        = false;
    juce::Array<juce::File> inputs;
};

/** The command line, or why it cannot be used. */
struct ParsedCommandLine
{
    CommandLine commandLine;
    juce::String error; // empty when the arguments make sense
};

/** Reads the arguments (without the program name). Relative paths are taken from the working directory. */
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments);

/** The --help text. */
juce::String getUsage();

/** The output format a command line asks for: --format, else the -o file's extension, else wav24. */
OutputFormat resolveOutputFormat (const CommandLine& commandLine);
} // namespace Tolvane::Render
