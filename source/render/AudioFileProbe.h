#pragma once

#include <juce_core/juce_core.h>

namespace Tolvane::Render
{
/** The containers whose decoders a render may use. */
enum class AudioContainer
{
    unknown,
    wav, // RIFF, RF64 and BW64
    aiff,
    flac,
    ogg,
    mp3
};

/** What a file's own bytes say it is, before any decoder sees it. */
struct AudioFileProbe
{
    AudioContainer container = AudioContainer::unknown;
    juce::String refusal;             // non-empty: the file must not be decoded, in the user's words
    juce::int64 claimedFrames = -1;   // the length the header announces; -1 when it announces none
    juce::int64 presentFrames = -1;   // an upper bound on the frames the file holds; -1 when only decoding tells
    bool lengthIsExact        = true; // false when claimedFrames is an estimate (MP3), not a promise
    juce::int64 audioStart    = 0;    // where the first MP3 frame starts; 0 in the other containers
};

/** Reads the container's headers (never the audio) and says which decoder fits, or why none may run: headers
    that no real file has, a claim that the file cannot hold, containers the decoders do not know. Reads a
    bounded number of bytes, whatever the headers claim. */
AudioFileProbe probeAudioFile (juce::InputStream& stream);

/** The highest sample rate a render accepts. */
inline constexpr double highestSampleRate = 768000.0;
} // namespace Tolvane::Render
