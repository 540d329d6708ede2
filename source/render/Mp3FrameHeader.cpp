/*
 * Decodes the four bytes of an MPEG audio frame header and works out the frame's length in bytes.
 * It also compares two headers to tell whether their frames can belong to one stream.
 */
#include "Mp3FrameHeader.h"

namespace Tolvane::Render
{
// Bitrate, padding and intensity stereo are left out, since they may change from frame to frame
// within one stream.
bool Mp3FrameHeader::isSameStreamAs (const Mp3FrameHeader& other) const noexcept
{
    return version == other.version && layer == other.layer && rateIndex == other.rateIndex && mono == other.mono;
}

// Reads p[0] to p[3], so the caller has to provide four bytes. If the sync bits are missing or a
// field is reserved, the header comes back with its default values. Bitrate index 0, a free-format
// frame, is refused as well, because no length follows from it.
Mp3FrameHeader readMp3FrameHeader (const unsigned char* p) noexcept
{
    static constexpr int bitrates[5][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 and 2.5 layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 and 2.5 layers II, III
    };
    static constexpr int rates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };
    constexpr int jointStereo = 1, singleChannel = 3, reservedEmphasis = 2;

    Mp3FrameHeader header;
    const auto versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    const auto bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    const auto mode = p[3] >> 6, modeExtension = (p[3] >> 4) & 3;
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0 || versionBits == 1 || layerBits == 0 || bitrateIndex == 0
        || bitrateIndex == 15 || rateIndex == 3 || (p[3] & 3) == reservedEmphasis)
        return header;

    // Turns the stored bits into table indices: version bits 3, 2 and 0 become 0, 1 and 2, and
    // layer bits 3, 2 and 1 become layers 1, 2 and 3.
    header.version         = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    header.layer           = 4 - layerBits;
    header.rateIndex       = rateIndex;
    header.mono            = mode == singleChannel;
    header.padded          = padding != 0;
    header.intensityStereo = header.layer == 3 && mode == jointStereo && (modeExtension & 1) != 0;

    const auto table = header.version == 0 ? header.layer - 1 : header.layer == 1 ? 3 : 4;
    const auto rate  = rates[header.version][rateIndex];

    auto lengthAt = [&] (int kbps, int pad)
    {
        const auto bitsPerSecond = kbps * 1000;
        if (header.layer == 1)
            return (12 * bitsPerSecond / rate + pad) * 4;
        // The division rounds down before the padding is added. MPEG-1 layer III at 128 kbps and
        // 44100 Hz gives 417 bytes, or 418 with padding.
        return (header.layer == 3 && header.version != 0 ? 72 : 144) * bitsPerSecond / rate + pad;
    };

    header.length       = lengthAt (bitrates[table][bitrateIndex], padding);
    // The length at the table's lowest bitrate without padding: 104 bytes for the same example at
    // 32 kbps.
    header.lowestLength = lengthAt (bitrates[table][1], 0);
    return header;
}
} // namespace Tolvane::Render
