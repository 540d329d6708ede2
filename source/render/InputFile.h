#pragma once

#include "AudioFileProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace Tolvane::Render
{
/** An input opened for a render, or why it cannot be. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // its length never exceeds what the file holds
    juce::String error;                              // non-empty when reader is null, in the user's words
    juce::int64 claimedFrames = -1;                  // what the header announces; -1 when it announces nothing
    bool lengthIsExact        = true;                // false when the decoder only estimates the length (MP3)
};

/** Opens a regular file (anything else is refused before it is opened, so a FIFO never blocks) with the decoder
    that its content names, whatever its extension. */
InputFile openInputFile (const juce::File& file);

/** Opens audio from a stream, which it takes, with the decoder its content names and a length bounded by what the
    stream holds. */
InputFile openInputStream (std::unique_ptr<juce::InputStream> stream);
} // namespace Tolvane::Render
