#pragma once

#include "Mp3FrameHeader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace Tolvane::Render
{
//==============================================================================
/** The MPEG audio frames of a stream and nothing else, for the framework's MP3 decoder.

    That decoder takes any four bytes that look like a header for a frame, so a tag, junk between frames or a
    cut frame would reach it unchecked. Through this stream it meets only frames that were checked one by one,
    whole and back to back, so a frame it decodes is a frame that was checked.
*/
class Mp3FrameStream final : public juce::InputStream
{
public:
    /** Follows the frames of one stream from the header at firstFrame to the last whole frame, past junk of up to
        the decoder's own search distance. Null, with the reason in the user's words, when a frame must not reach
        the decoder: on intensity stereo it reads and writes past its tables. */
    static std::unique_ptr<Mp3FrameStream> open (std::unique_ptr<juce::InputStream> source, juce::int64 firstFrame,
                                                 juce::String& refusal);

    /** Where the first frame within searchLength bytes from `from` starts that is followed by another frame of
        its stream, or ends the stream (at streamLength, or where an ID3v1 tag there would start); -1 when there
        is none. With sameStreamAs, only frames of that stream count. */
    static juce::int64 findFrame (juce::InputStream& stream, juce::int64 from, juce::int64 searchLength,
                                  juce::int64 streamLength, const Mp3FrameHeader* sameStreamAs = nullptr);

    //==============================================================================
    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int numBytes) override;

private:
    /** Bytes of the source that frames fill back to back, and where they start in this stream. */
    struct Run
    {
        juce::int64 sourceStart = 0, length = 0, start = 0;
    };

    explicit Mp3FrameStream (std::unique_ptr<juce::InputStream> source);

    juce::String followFrames (juce::int64 firstFrame);
    bool misleadsTheTagSkip (juce::int64 frameStart, const Mp3FrameHeader& header);
    void append (juce::int64 sourceStart, juce::int64 length);

    std::unique_ptr<juce::InputStream> source;
    juce::int64 sourceLength = 0;
    std::vector<Run> runs;
    juce::int64 totalLength = 0, position = 0;
};
} // namespace Tolvane::Render
