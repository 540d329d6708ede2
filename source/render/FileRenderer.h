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
    flac    // FLAC, 24-bit
};

/** How one file is rendered. */
struct RenderSettings
{
    juce::MemoryBlock state;               // a processor state block (getStateInformation format); empty = defaults
    OutputFormat format = OutputFormat::wav24;
    double tailSeconds = 0.0;
    int blockSize = 512;
};

/** The result of one render: on failure, message says what went wrong in words for the user. */
struct RenderOutcome
{
    bool succeeded = false;
    juce::String message;
};

/** Renders input through a fresh PelmaraAudioProcessor at the file's own sample rate into output. Writes a
    temporary file beside output and renames it at the end; never overwrites input; refuses an existing output
    unless overwrite is true. progress gets 0..1 on the calling thread; shouldCancel is polled every block. */
RenderOutcome renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                          bool overwrite, const std::function<void (double)>& progress,
                          const std::function<bool()>& shouldCancel);
} // namespace Tolvane::Render
