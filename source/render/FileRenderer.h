#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace Tolvane::Render
{
/** The file types a render can write. */
enum class OutputFormat
{
    wav24,  // WAV, 24-bit integer
    wav32f, // WAV, 32-bit float
    flac    // FLAC, 24-bit integer
};

/** How one file is rendered. */
struct RenderSettings
{
    juce::MemoryBlock state; // a processor state block (getStateInformation format); empty = defaults
    OutputFormat format = OutputFormat::wav24;
    double tailSeconds  = 0.0;
    int blockSize       = 512;
};

/** Why a render did not succeed, for callers that react to some failures differently. */
enum class RenderFailure
{
    none,
    inputUnreadable,  // missing, not a file, not permitted, not audio, or more than two channels
    outputIsInput,    // the output names the input file itself
    outputExists,     // the output exists and overwriting was not allowed
    outputUnwritable, // the output or its temporary file could not be created or written
    invalidSettings,  // block size, tail or state block that cannot be used
    cancelled
};

/** The result of one render: on failure, message says what went wrong, in words for the user. */
struct RenderOutcome
{
    bool succeeded = false;
    juce::String message;
    juce::String warning; // on success: what the user should know of the input (it ended early)
    RenderFailure failure      = RenderFailure::none;
    juce::int64 samplesWritten = 0; // per channel
    double sampleRate          = 0.0;
};

/** Renders input through a fresh PelmaraAudioProcessor at the file's own sample rate into output: as many
    frames as the input holds, whatever its header claims. Writes an unnamed (or hidden) file and gives it the
    output's name at the end; never overwrites input or anything but a regular file; refuses an existing output
    unless overwrite is true. progress gets 0..1 on the calling thread; shouldCancel is polled every block. */
RenderOutcome renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                          bool overwrite, const std::function<void (double)>& progress,
                          const std::function<bool()>& shouldCancel);

/** The largest state file that is read: a state is well under a kilobyte. */
inline constexpr juce::int64 largestStateFileBytes = 64 * 1024;

/** Whether a state block is one the plug-in would restore; the plug-in ignores any other. */
bool isUsableState (const juce::MemoryBlock& state);

/** The file name extension, with its dot, that an output of the format gets (".wav", ".flac"). */
juce::String getFileExtension (OutputFormat format);

/** The short name of a format as written on a command line ("wav24", "wav32f", "flac"). */
juce::String getFormatName (OutputFormat format);
} // namespace Tolvane::Render
