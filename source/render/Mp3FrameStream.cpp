#include "Mp3FrameStream.h"

#include <algorithm>
#include <cstring>

namespace Tolvane::Render
{
namespace
{
using Byte = unsigned char;

constexpr juce::int64 decoderSearchDistance  = 32768; // how far the decoder looks past junk for the next header
constexpr int maxBreaks                      = 1024;  // gaps and left-out frames; the audio ends after so many
constexpr juce::int64 id3v1TagSize           = 128;
constexpr const char* intensityStereoRefusal = "its MP3 frames use intensity stereo, which PELMARA does not "
                                               "decode; convert it to WAV or FLAC";

bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int numBytes)
{
    return stream.setPosition (position) && stream.read (destination, numBytes) == numBytes;
}

Mp3FrameHeader headerAt (juce::InputStream& stream, juce::int64 position)
{
    Byte bytes[4];
    return readAt (stream, position, bytes, 4) ? readMp3FrameHeader (bytes) : Mp3FrameHeader {};
}
} // namespace

//==============================================================================
Mp3FrameStream::Mp3FrameStream (std::unique_ptr<juce::InputStream> sourceToOwn)
    : source (std::move (sourceToOwn)),
      sourceLength (source->getTotalLength())
{
}

std::unique_ptr<Mp3FrameStream> Mp3FrameStream::open (std::unique_ptr<juce::InputStream> source, juce::int64 firstFrame,
                                                      juce::String& refusal)
{
    std::unique_ptr<Mp3FrameStream> frames (new Mp3FrameStream (std::move (source)));
    refusal = frames->followFrames (firstFrame);
    if (refusal.isNotEmpty())
        return nullptr;

    return frames;
}

juce::String Mp3FrameStream::followFrames (juce::int64 firstFrame)
{
    const auto first = headerAt (*source, firstFrame);
    auto frameStart  = first.isFrame() ? firstFrame : -1;

    // Each break starts a run of its own, so a hostile file of many would cost a search or a run for each.
    for (int breaks = 0; frameStart >= 0 && breaks <= maxBreaks;)
    {
        const auto header = headerAt (*source, frameStart);
        if (! header.isFrame() || ! header.isSameStreamAs (first) || frameStart + header.length > sourceLength)
        {
            ++breaks;
            frameStart = findFrame (*source, frameStart + 1, decoderSearchDistance, sourceLength, &first);
            continue;
        }

        // On intensity stereo the decoder reads and writes past its tables, as it spreads the coded bands to the
        // second channel.
        if (header.intensityStereo)
            return intensityStereoRefusal;

        if (misleadsTheTagSkip (frameStart, header))
            ++breaks;
        else
            append (frameStart, header.length);

        frameStart += header.length;
    }

    return {};
}

juce::int64 Mp3FrameStream::findFrame (juce::InputStream& stream, juce::int64 from, juce::int64 searchLength,
                                       juce::int64 streamLength, const Mp3FrameHeader* sameStreamAs)
{
    const auto windowSize = (int) juce::jlimit ((juce::int64) 0, searchLength + 4, streamLength - from);
    juce::HeapBlock<Byte> window ((size_t) juce::jmax (windowSize, 4), true);
    if (windowSize < 4 || ! readAt (stream, from, window.get(), windowSize))
        return -1;

    for (int offset = 0; offset + 4 <= windowSize; ++offset)
    {
        const auto header = readMp3FrameHeader (window + offset);
        if (! header.isFrame() || (sameStreamAs != nullptr && ! header.isSameStreamAs (*sameStreamAs)))
            continue;

        const auto next = from + offset + header.length;
        if (next == streamLength || next == streamLength - id3v1TagSize
            || (next < streamLength && headerAt (stream, next).isSameStreamAs (header)))
            return from + offset;
    }

    return -1;
}

bool Mp3FrameStream::misleadsTheTagSkip (juce::int64 frameStart, const Mp3FrameHeader& header)
{
    // The decoder skips a Layer III frame with "Xing" or "Info" after its side information as a VBR tag, by the
    // length of the frame without its padding byte. Past a padded one it looks for the next header a byte early,
    // where a last byte 0xff and the next header can read as a header of their own. Such a frame holds no audio.
    Byte last = 0;
    if (header.layer != 3 || ! header.padded || ! readAt (*source, frameStart + header.length - 1, &last, 1)
        || last != 0xff)
        return false;

    const auto tagOffset = header.version == 0 ? (header.mono ? 21 : 36) : (header.mono ? 13 : 21);
    if (tagOffset + 4 > header.length)
        return true; // the decoder would take the tag from the next frame's bytes

    Byte tag[4];
    return readAt (*source, frameStart + tagOffset, tag, 4)
           && (std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0);
}

void Mp3FrameStream::append (juce::int64 sourceStart, juce::int64 length)
{
    if (! runs.empty() && runs.back().sourceStart + runs.back().length == sourceStart)
        runs.back().length += length;
    else
        runs.push_back ({ sourceStart, length, totalLength });

    totalLength += length;
}

//==============================================================================
bool Mp3FrameStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);
    return true;
}

int Mp3FrameStream::read (void* destination, int numBytes)
{
    auto* bytes = static_cast<char*> (destination);
    int done    = 0;

    while (done < numBytes && position < totalLength)
    {
        const auto after = std::upper_bound (runs.begin(), runs.end(), position,
                                             [] (juce::int64 p, const Run& run) { return p < run.start; });
        const auto& run  = *std::prev (after);
        const auto skip  = position - run.start;
        const auto want  = (int) juce::jmin ((juce::int64) (numBytes - done), run.length - skip);
        if (! source->setPosition (run.sourceStart + skip))
            break;

        const auto got = source->read (bytes + done, want);
        if (got <= 0)
            break;

        done += got;
        position += got;
    }

    return done;
}
} // namespace Tolvane::Render
