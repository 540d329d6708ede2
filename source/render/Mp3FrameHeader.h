#pragma once

namespace Tolvane::Render
{
/** One MPEG audio frame header, read as the framework's MP3 decoder reads it. */
struct Mp3FrameHeader
{
    int version          = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int layer            = 0;
    int rateIndex        = 0;
    int length           = 0; // the whole frame in bytes, header included; 0 when the bytes are no header
    int lowestLength     = 0; // the shortest frame of this version, layer and rate
    bool mono            = false;
    bool padded          = false;
    bool intensityStereo = false; // Layer III joint stereo that codes some bands as one channel and a direction

    bool isFrame() const noexcept { return length >= 4; }

    /** True when both frames can belong to one stream: the same version, layer, rate and channel count. */
    bool isSameStreamAs (const Mp3FrameHeader& other) const noexcept;
};

/** The frame header in the four bytes at p, or a length of 0 when they are none. Free format (which the decoder
    cannot play) and the reserved values are none. */
Mp3FrameHeader readMp3FrameHeader (const unsigned char* p) noexcept;
} // namespace Tolvane::Render
