/*
 * Decides from a file's own bytes which decoder fits it, and bounds how many frames it can hold,
 * before a decoder runs. The entry point reads the first 16 bytes, matches them against the
 * container signatures and hands over to one probe per format, with the MP3 search last because it
 * has no signature to go by. The probes seek to absolute positions, so they share no state but the
 * stream. Sizes read from a header are compared with the file size before the walk moves on by
 * them. Results come back either as a refusal with its reason or as a claimed and a present
 * length.
 */
#include "AudioFileProbe.h"

#include "Mp3FrameHeader.h"
#include "Mp3FrameStream.h"

#include <array>
#include <cmath>
#include <cstring>

namespace Tolvane::Render
{
namespace
{
using Byte = unsigned char;

// Bounds the chunk walks, so a file made of countless tiny chunks cannot keep the probe busy.
constexpr int maxChunksBeforeAudio       = 4096;
constexpr int maxFlacMetadataBlocks      = 1024;
constexpr juce::int64 flacTailWindow     = 1 << 20; // longer than the longest FLAC frame
constexpr juce::int64 mp3SearchWindow    = 4096;    // junk a decoder skips before the first frame
constexpr int mp3SamplesPerFrame         = 1152;
constexpr int id3v1TagSize               = 128;
constexpr juce::int64 smallestFlacFrame  = 10; // header, a byte for each subframe, footer
constexpr juce::int64 largestFlacBlock   = 65535;
constexpr juce::int64 largestVorbisBlock = 8192;
constexpr const char* notAudioFile       = "not an audio file PELMARA can read (WAV, AIFF, FLAC, Ogg Vorbis or MP3)";

// Builds the value byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p. The readers below work the same way.
juce::uint32 le16 (const Byte* p)
{
    return (juce::uint32) p[0] | (juce::uint32) p[1] << 8;
}
juce::uint32 le32 (const Byte* p)
{
    return le16 (p) | le16 (p + 2) << 16;
}
juce::uint64 le64 (const Byte* p)
{
    return (juce::uint64) le32 (p) | (juce::uint64) le32 (p + 4) << 32;
}
juce::uint32 be16 (const Byte* p)
{
    return (juce::uint32) p[0] << 8 | (juce::uint32) p[1];
}
juce::uint32 be32 (const Byte* p)
{
    return be16 (p) << 16 | be16 (p + 2);
}
juce::uint64 be64 (const Byte* p)
{
    return (juce::uint64) be32 (p) << 32 | (juce::uint64) be32 (p + 4);
}

// True only when the seek succeeds and all numBytes arrive. After a short read the destination may
// be partly filled, so callers must not use it on false.
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int numBytes)
{
    return stream.setPosition (position) && stream.read (destination, numBytes) == numBytes;
}

// Compares exactly four bytes, so p needs no terminator. Case matters: "RIFF" and "riff" start
// different containers.
bool hasId (const Byte* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}

// The id comes from the file and may hold any byte, so unprintable ones become question marks
// before it enters a message: 'L', 'I', 'S', 0 gives "LIS?".
juce::String idText (const Byte* p)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text << (p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) p[i]) : "?");
    return "\"" + text + "\"";
}

// Leaves both lengths at -1; a non-empty refusal is what tells callers to stop.
AudioFileProbe refuse (AudioContainer container, const juce::String& reason)
{
    AudioFileProbe probe;
    probe.container = container;
    probe.refusal   = reason;
    return probe;
}

/** Why a header's rate and channel count cannot be a real file's, or nothing when they can. */
juce::String impossibleFormat (double rate, int channels)
{
    if (channels < 1)
        return "its header says it has no channels";

    // Written as a negated range test because a NaN fails both comparisons and is therefore
    // refused too; testing for rate < 1 or rate > highest would let it through.
    if (! (rate >= 1.0 && rate <= highestSampleRate))
    {
        // An AIFF's 80-bit rate can be infinite or not a number, which no integer holds.
        const auto rateText = std::abs (rate) < 1.0e18 ? juce::String ((juce::int64) rate) : juce::String (rate);
        return "its header's sample rate of " + rateText + " Hz is impossible (1 Hz to "
               + juce::String (highestSampleRate, 0) + " Hz)";
    }

    return {};
}

// Caps the present length at the claimed one, so bytes after the audio add no frames: 1000 claimed
// and 1200 present gives 1000. With -1 as the claim the minimum is -1 as well, which is why
// callers without a claim set presentFrames afterwards.
AudioFileProbe lengthsFor (AudioContainer container, juce::int64 claimed, juce::int64 present)
{
    AudioFileProbe probe;
    probe.container     = container;
    probe.claimedFrames = claimed;
    probe.presentFrames = juce::jmin (claimed, present);
    return probe;
}

//==============================================================================
/** The framework's reader goes on through the chunks after the audio and allocates what some of them claim:
    the refusal for the first that claims more than the file holds, or nothing. */
juce::String oversizedChunkAfter (juce::InputStream& stream, juce::int64 dataStart, juce::uint64 dataSize,
                                  juce::int64 fileSize)
{
    // Audio that runs past the file's end leaves no room for later chunks. The test also keeps the
    // signed cast below within range.
    if (dataSize > (juce::uint64) fileSize)
        return {};

    // Chunks start at even offsets, so an odd size is followed by one pad byte: 5 bytes of audio
    // move the position by 6.
    auto position = dataStart + (juce::int64) dataSize + (juce::int64) (dataSize & 1);
    for (int count = 0; count < maxChunksBeforeAudio; ++count)
    {
        Byte header[8];
        // Running out of file is the normal end of this walk, not a reason to refuse.
        if (position + 8 > fileSize || ! readAt (stream, position, header, 8))
            return {};

        const auto size = (juce::uint64) le32 (header + 4);
        const auto body = position + 8;
        if ((juce::uint64) body + size > (juce::uint64) fileSize)
            return "its " + idText (header) + " chunk claims " + juce::String (size) + " bytes, more than the file holds";

        position = body + (juce::int64) size + (juce::int64) (size & 1);
    }

    return {};
}

// Walks the chunks from offset 12, after the RIFF header, and finishes at the data chunk. The
// format chunk, and for 64-bit files the ds64 chunk, must come earlier, because the frame count is
// worked out as soon as the data chunk is met.
AudioFileProbe probeWav (juce::InputStream& stream, const Byte* head, juce::int64 fileSize)
{
    const auto isRf64         = ! hasId (head, "RIFF"); // RF64 or BW64: 64-bit sizes in a ds64 chunk
    juce::uint64 ds64DataSize = 0;
    auto haveDs64             = false;
    auto haveFormat           = false;
    int blockAlign            = 0;

    juce::int64 position = 12;
    for (int count = 0; count < maxChunksBeforeAudio; ++count)
    {
        Byte header[8];
        if (position + 8 > fileSize || ! readAt (stream, position, header, 8))
            return refuse (AudioContainer::wav, "it has no audio data chunk");

        const auto size = (juce::uint64) le32 (header + 4);
        const auto body = position + 8;

        if (hasId (header, "data"))
        {
            if (! haveFormat)
                return refuse (AudioContainer::wav, "it has no format chunk before its audio");

            auto dataSize = size;
            // In the 64-bit variants a 32-bit size of all ones means that the real size is in
            // ds64. Another value is taken as it stands.
            if (isRf64 && size == 0xffffffff)
            {
                if (! haveDs64)
                    return refuse (AudioContainer::wav, "its RF64 size chunk is missing");
                dataSize = ds64DataSize;
            }

            // Cannot go negative: the chunk header was read within the file, so body is at most
            // fileSize.
            const auto available = (juce::uint64) (fileSize - body);
            // Only the 64-bit variants are refused for claiming too much audio. A plain RIFF file
            // goes on with a smaller present length: 4000 bytes claimed, 3000 held and 4-byte
            // frames give 1000 claimed and 750 present.
            if (isRf64 && dataSize > available)
                return refuse (AudioContainer::wav, "its RF64 header claims " + juce::String (dataSize)
                                                        + " bytes of audio, but the file holds "
                                                        + juce::String (available));

            if (const auto oversized = oversizedChunkAfter (stream, body, dataSize, fileSize); oversized.isNotEmpty())
                return refuse (AudioContainer::wav, oversized);

            // Not zero here, since haveFormat is set only after the block size was found to hold
            // at least one channel of one byte.
            const auto frame = (juce::uint64) blockAlign;
            return lengthsFor (AudioContainer::wav, (juce::int64) (dataSize / frame),
                               (juce::int64) (juce::jmin (dataSize, available) / frame));
        }

        // Stands after the data branch on purpose: audio may be cut short, but another chunk that
        // reaches past the file's end is refused.
        if ((juce::uint64) body + size > (juce::uint64) fileSize)
            return refuse (AudioContainer::wav, "its " + idText (header) + " chunk claims " + juce::String (size)
                                                    + " bytes, more than the file holds");

        if (hasId (header, "fmt "))
        {
            Byte format[16];
            // Only the 16 bytes common to all format chunks are read; a longer chunk is skipped by
            // its stated size below.
            if (size < 16 || ! readAt (stream, body, format, 16))
                return refuse (AudioContainer::wav, "its format chunk is too short");

            const auto tag      = le16 (format);
            const auto channels = (int) le16 (format + 2);
            const auto rate     = (double) le32 (format + 4);
            const auto bits     = (int) le16 (format + 14);
            blockAlign          = (int) le16 (format + 12);

            // 1 is integer PCM, 3 is float and 0xfffe is the extensible format, which is accepted
            // here without reading its subformat.
            if (tag != 1 && tag != 3 && tag != 0xfffe)
                return refuse (AudioContainer::wav,
                               "its encoding (WAV format " + juce::String (tag) + ") is neither PCM nor float");

            if (const auto impossible = impossibleFormat (rate, channels); impossible.isNotEmpty())
                return refuse (AudioContainer::wav, impossible);

            // Bits are rounded up to whole bytes, so stereo at 20 bits needs at least 2 * 3 = 6
            // bytes a frame. A larger frame is allowed. This check also keeps the frame size from
            // being zero when the data size is divided by it.
            if (bits < 1 || bits > 64 || blockAlign < channels * ((bits + 7) / 8))
                return refuse (AudioContainer::wav, "its header's frame of " + juce::String (blockAlign)
                                                        + " bytes cannot hold " + juce::String (channels)
                                                        + " channels of " + juce::String (bits) + " bits");
            haveFormat = true;
        }
        else if (hasId (header, "ds64") && isRf64)
        {
            Byte sizes[16];
            if (size < 16 || ! readAt (stream, body, sizes, 16))
                return refuse (AudioContainer::wav, "its RF64 size chunk is too short");

            // The first eight bytes hold the size of the whole RIFF chunk; the audio's size
            // follows them.
            ds64DataSize = le64 (sizes + 8);
            haveDs64     = true;
        }

        position = body + (juce::int64) size + (juce::int64) (size & 1);
    }

    return refuse (AudioContainer::wav,
                   "it has more than " + juce::String (maxChunksBeforeAudio) + " chunks before its audio");
}

//==============================================================================
double readExtended (const Byte* p)
{
    // An 80-bit extended float has a sign bit, a 15-bit exponent biased by 16383 and a 64-bit
    // mantissa with an explicit integer bit. For 44100 Hz the exponent is 0x400e (16398) and the
    // mantissa 0xac44 followed by zeros, so the mantissa is scaled by 2 to the power 16398 - 16383
    // - 63 = -48, giving 0xac44 = 44100.
    const auto exponent = (int) (be16 (p) & 0x7fff);
    const auto mantissa = be64 (p + 2);
    // Any negative rate becomes -1, which impossibleFormat refuses.
    if ((be16 (p) & 0x8000) != 0)
        return -1.0;
    return std::ldexp ((double) mantissa, exponent - 16383 - 63);
}

// The common and sound chunks may come in either order, so the walk goes on until both are found,
// and the frame count is bounded only after the loop.
AudioFileProbe probeAiff (juce::InputStream& stream, const Byte* head, juce::int64 fileSize)
{
    const auto isCompressible = hasId (head + 8, "AIFC");
    juce::int64 frames = -1, dataStart = -1, dataBytes = 0;
    int frameBytes = 0;

    juce::int64 position = 12;
    for (int count = 0; count < maxChunksBeforeAudio && (frames < 0 || dataStart < 0); ++count)
    {
        Byte header[8];
        // Leaves the loop instead of refusing, so that the checks after it can name the chunk that
        // is absent.
        if (position + 8 > fileSize || ! readAt (stream, position, header, 8))
            break;

        const auto size = (juce::int64) be32 (header + 4);
        const auto body = position + 8;

        // Tested before the size check below, so a sound chunk cut short by the file's end is
        // still accepted and merely yields fewer present frames.
        if (hasId (header, "SSND"))
        {
            Byte offsets[8];
            if (size < 8 || ! readAt (stream, body, offsets, 8))
                return refuse (AudioContainer::aiff, "its sound chunk is too short");

            // The chunk body opens with an offset and a block size of four bytes each, and the
            // samples start offset bytes after them. An offset larger than the rest of the chunk
            // makes dataBytes negative, which is refused after the loop.
            dataStart = body + 8 + (juce::int64) be32 (offsets);
            dataBytes = size - 8 - (juce::int64) be32 (offsets);
        }
        else if (body + size > fileSize)
        {
            return refuse (AudioContainer::aiff, "its " + idText (header) + " chunk claims " + juce::String (size)
                                                     + " bytes, more than the file holds");
        }
        else if (hasId (header, "COMM"))
        {
            // Zeroed because a plain AIFF common chunk has only 18 bytes; the four of the
            // compression type exist only in AIFF-C.
            Byte common[22] {};
            if (size < 18 || ! readAt (stream, body, common, (int) juce::jmin ((juce::int64) 22, size)))
                return refuse (AudioContainer::aiff, "its common chunk is too short");

            const auto channels = (int) be16 (common);
            const auto bits     = (int) be16 (common + 6);
            frames              = (juce::int64) be32 (common + 2);

            if (const auto impossible = impossibleFormat (readExtended (common + 8), channels); impossible.isNotEmpty())
                return refuse (AudioContainer::aiff, impossible);

            if (bits < 1 || bits > 64)
                return refuse (AudioContainer::aiff,
                               "its header's " + juce::String (bits) + "-bit samples are impossible");

            const auto compression = juce::String (reinterpret_cast<const char*> (common + 18), 4);
            // The accepted types all store plain samples: integers in either byte order, or 32-bit
            // floats.
            if (isCompressible && size >= 22
                && ! juce::StringArray { "NONE", "sowt", "twos", "fl32", "FL32" }.contains (compression))
                return refuse (AudioContainer::aiff, "its AIFF-C compression \"" + compression + "\" is not supported");

            // At least 1 after the checks above, so it can serve as the divisor once frames is
            // set.
            frameBytes = channels * ((bits + 7) / 8);
        }

        position = body + size + (size & 1);
    }

    if (frames < 0)
        return refuse (AudioContainer::aiff, "it has no common chunk");
    if (dataStart < 0 || dataBytes < 0)
        return refuse (AudioContainer::aiff, "it has no sound data chunk");

    // An offset may put dataStart beyond the file's end; the inner maximum turns that into no
    // audio.
    const auto available = juce::jmin (dataBytes, juce::jmax ((juce::int64) 0, fileSize - dataStart));
    return lengthsFor (AudioContainer::aiff, frames, available / frameBytes);
}

//==============================================================================
Byte crc8 (const Byte* data, size_t size)
{
    // The CRC-8 that ends a FLAC frame header: polynomial 0x07, starting from zero, highest bit
    // first.
    unsigned int crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
    }
    return (Byte) crc;
}

// The CRC-16 in a FLAC frame's last two bytes: polynomial 0x8005, starting from zero, highest bit
// first. It covers the frame from its sync code up to those two bytes.
juce::uint32 crc16 (const Byte* data, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) data[i] << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x8005) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

// A firstSample of -1 marks an invalid header, so a default-constructed frame serves as the "no
// frame" answer.
struct FlacFrame
{
    juce::int64 firstSample = -1;
    int blockSize           = 0;
};

/** The frame whose header starts at p (with end the end of the readable bytes), if its header is valid. */
FlacFrame readFlacFrameHeader (const Byte* p, const Byte* end, int fixedBlockSize)
{
    // Checks the sync code and the reserved bit after it; the lowest bit of the second byte tells
    // fixed from variable block sizes. Six bytes are the least a header takes: four fixed, one of
    // number and the CRC.
    if (end - p < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return {};

    const auto sizeCode = p[2] >> 4, rateCode = p[2] & 0xf, channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;
    // These codes are reserved or invalid in the format. Rejecting them early discards most chance
    // matches inside compressed audio.
    if (sizeCode == 0 || rateCode == 0xf || channelCode > 10 || bitsCode == 3 || (p[3] & 1) != 0)
        return {};

    // The frame or sample number, coded as UTF-8 is, up to seven bytes.
    auto* q             = p + 4;
    const auto lead     = *q++;
    auto extraBytes     = 0;
    juce::uint64 number = lead;
    if ((lead & 0x80) != 0)
    {
        // Counts the one bits that follow the top bit of the lead byte. For 0xc2 the loop stops at
        // 2, so one byte follows, and the lead contributes its low five bits, 2. A following 0xa8
        // then gives 2 * 64 + 40 = 168.
        for (extraBytes = 1; extraBytes < 7 && (lead & (0x40 >> (extraBytes - 1))) != 0; ++extraBytes)
        {
        }
        if (extraBytes == 1)
            return {}; // a continuation byte cannot lead
        --extraBytes;
        number = lead & (0x3f >> extraBytes);
    }

    for (int i = 0; i < extraBytes; ++i, ++q)
    {
        // The bound is tested before the byte is read, as a header near the window's end may be
        // cut off inside its number.
        if (q >= end || (*q & 0xc0) != 0x80)
            return {};
        number = number << 6 | (juce::uint64) (*q & 0x3f);
    }

    // Some codes put the block size or the sample rate in extra bytes after the number. The extra
    // 1 in the check below is for the CRC byte.
    const auto sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    const auto rateBytes = rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0;
    if (end - q < sizeBytes + rateBytes + 1)
        return {};

    FlacFrame frame;
    // Code 5 gives 576 << 3 = 4608 samples and code 12 gives 256 << 4 = 4096. Codes 6 and 7 store
    // the size less one, so a byte of 255 means 256.
    frame.blockSize = sizeCode == 1   ? 192
                      : sizeCode <= 5 ? 576 << (sizeCode - 2)
                      : sizeCode == 6 ? (int) q[0] + 1
                      : sizeCode == 7 ? (int) be16 (q) + 1
                                      : 256 << (sizeCode - 8);
    q += sizeBytes + rateBytes;

    // The sync pattern also turns up by chance in audio data; the header's own CRC weeds out
    // nearly all of those matches.
    if (crc8 (p, (size_t) (q - p)) != *q)
        return {};

    // Variable-size streams number their samples, fixed-size ones their frames. With blocks of
    // 4096, frame 10 starts at sample 40960. The stream's block size is used, not the frame's,
    // because the last frame may be shorter.
    const auto variableBlocks = (p[1] & 1) != 0;
    frame.firstSample         = variableBlocks ? (juce::int64) number : (juce::int64) number * fixedBlockSize;
    return frame;
}

/** The samples up to the end of the last whole frame, found from the file's end; -1 when none is found. */
juce::int64 findFlacEnd (juce::InputStream& stream, juce::int64 audioStart, juce::int64 fileSize, int fixedBlockSize,
                         juce::int64 claimed)
{
    // Only the tail is read, so the cost stays the same however long the file is.
    const auto windowStart = juce::jmax (audioStart, fileSize - flacTailWindow);
    juce::MemoryBlock window ((size_t) (fileSize - windowStart));
    if (window.getSize() == 0 || ! readAt (stream, windowStart, window.getData(), (int) window.getSize()))
        return windowStart == audioStart ? 0 : -1;

    const auto* begin = static_cast<const Byte*> (window.getData());
    auto* end         = begin + window.getSize();
    // An ID3v1 tag at the end would otherwise be counted as part of the last frame and break its
    // CRC-16.
    if (end - begin > id3v1TagSize && std::memcmp (end - id3v1TagSize, "TAG", 3) == 0)
        end -= id3v1TagSize;

    // Every frame takes some bytes and holds at most 65535 samples: a header numbering more is no real frame's.
    const auto plausibleSamples = ((fileSize - audioStart) / smallestFlacFrame + 1) * largestFlacBlock;

    // Goes backwards, so the first header accepted is the last one in the file.
    for (auto* p = end - 2; p >= begin; --p)
    {
        const auto frame = readFlacFrameHeader (p, end, fixedBlockSize);
        if (frame.firstSample < 0 || frame.firstSample > plausibleSamples
            || (claimed > 0 && frame.firstSample + frame.blockSize > claimed))
            continue;

        // A matching footer shows that the last frame is complete. Otherwise only the samples
        // before it count: a 4096-sample frame starting at 40960 gives 45056 when whole and 40960
        // when cut.
        const auto whole = end - p > 2 && crc16 (p, (size_t) (end - p - 2)) == be16 (end - 2);
        return frame.firstSample + (whole ? frame.blockSize : 0);
    }

    // If the window covered all of the audio, there is no frame at all; if not, one may lie before
    // the window and the end stays unknown.
    return windowStart == audioStart ? 0 : -1;
}

// Expects start at the "fLaC" marker, which may follow an ID3v2 tag. Walks the metadata blocks to
// find where the audio begins, then compares the claimed length with the last frame in the file.
AudioFileProbe probeFlac (juce::InputStream& stream, juce::int64 start, juce::int64 fileSize)
{
    auto position       = start + 4;
    juce::int64 claimed = -1;
    int fixedBlockSize  = 0;

    for (int count = 0;; ++count)
    {
        Byte header[4];
        if (count == maxFlacMetadataBlocks || ! readAt (stream, position, header, 4))
            return refuse (AudioContainer::flac, "its metadata has no end");

        // The header's top bit marks the last metadata block, seven bits give the type and three
        // big-endian bytes the length.
        const auto isLast = (header[0] & 0x80) != 0;
        const auto type   = header[0] & 0x7f;
        const auto length = (juce::int64) (header[1] << 16 | header[2] << 8 | header[3]);
        const auto body   = position + 4;

        if (body + length > fileSize)
            return refuse (AudioContainer::flac,
                           "a metadata block claims " + juce::String (length) + " bytes, more than the file holds");

        // The stream information must come first, as type 0 with 34 bytes. The first 18 hold all
        // that is needed here.
        if (count == 0)
        {
            Byte info[18];
            if (type != 0 || length < 34 || ! readAt (stream, body, info, 18))
                return refuse (AudioContainer::flac, "it does not start with its stream information");

            // The rate is a 20-bit field: bytes 0x0a, 0xc4 and a high nibble of 4 make 0xac44,
            // 44100 Hz. The next three bits hold the channel count less one.
            const auto rate     = (double) (info[10] << 12 | info[11] << 4 | info[12] >> 4);
            const auto channels = ((info[12] >> 1) & 7) + 1;
            if (const auto impossible = impossibleFormat (rate, channels); impossible.isNotEmpty())
                return refuse (AudioContainer::flac, impossible);

            // This is the smallest block size of the stream, which in a fixed-size stream is the
            // size by which frame numbers are multiplied.
            fixedBlockSize = (int) be16 (info);
            // The sample count has 36 bits: the low four of byte 13, then four whole bytes.
            claimed        = (juce::int64) ((juce::uint64) (info[13] & 0xf) << 32 | be32 (info + 14));
        }

        position = body + length;
        if (isLast)
            break;
    }

    // A generous ceiling from the byte count alone: 1000 bytes of audio allow 101 frames of 65535
    // samples.
    const auto plausible = ((fileSize - position) / smallestFlacFrame + 1) * largestFlacBlock;
    if (claimed == 0) // a length the encoder did not know: only decoding tells, within what the bytes can hold
    {
        auto probe          = lengthsFor (AudioContainer::flac, -1, -1);
        probe.presentFrames = plausible;
        return probe;
    }

    const auto end = findFlacEnd (stream, position, fileSize, fixedBlockSize, claimed);
    // When no end was found the claim stands, but still no higher than the bytes could hold.
    return lengthsFor (AudioContainer::flac, claimed, juce::jmin (end < 0 ? claimed : end, plausible));
}

//==============================================================================
/** MP3 only where two frame headers of one stream follow each other (or one ends the file). */
AudioFileProbe probeMp3 (juce::InputStream& stream, juce::int64 start, juce::int64 fileSize)
{
    const auto frameStart = Mp3FrameStream::findFrame (stream, start, mp3SearchWindow, fileSize);
    Byte bytes[4];
    if (frameStart < 0 || ! readAt (stream, frameStart, bytes, 4))
        return refuse (AudioContainer::unknown, notAudioFile);

    AudioFileProbe probe;
    probe.container     = AudioContainer::mp3;
    probe.lengthIsExact = false;
    probe.audioStart    = frameStart;
    // Dividing by the lowest frame length gives the most frames that could fit, so this is an
    // upper bound. If that length is 104 and 10400 bytes remain, it is 101 * 1152 = 116352. No
    // claimed length is set.
    probe.presentFrames = ((fileSize - frameStart) / readMp3FrameHeader (bytes).lowestLength + 1) * mp3SamplesPerFrame;
    return probe;
}

/** Where the data after an ID3v2 tag starts (0 without one). */
juce::int64 skipId3 (const Byte* head)
{
    // The tag's size uses only seven bits of each byte, so a set top bit means that this is no
    // valid tag.
    if (std::memcmp (head, "ID3", 3) != 0 || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
        return 0;

    // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the data starts at 267 after the ten-byte
    // header, or at 277 when the flag announces a footer of ten bytes.
    const auto size = (juce::int64) (head[6] << 21 | head[7] << 14 | head[8] << 7 | head[9]);
    return 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
}
} // namespace

//==============================================================================
AudioFileProbe probeAudioFile (juce::InputStream& stream)
{
    static constexpr Byte wave64Guid[12] = { 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };

    const auto fileSize = stream.getTotalLength();
    Byte head[16] {};
    // A stream that reports a negative length for an unknown size is refused here as well.
    if (fileSize < 16 || ! readAt (stream, 0, head, 16))
        return refuse (AudioContainer::unknown, notAudioFile);

    if ((hasId (head, "RIFF") || hasId (head, "RF64") || hasId (head, "BW64")) && hasId (head + 8, "WAVE"))
        return probeWav (stream, head, fileSize);

    // Wave64 starts with a 16-byte GUID whose first four bytes spell "riff". Comparing the other
    // twelve avoids naming the wrong format in the message.
    if (hasId (head, "riff") && std::memcmp (head + 4, wave64Guid, sizeof (wave64Guid)) == 0)
        return refuse (AudioContainer::unknown, "it is a Sony Wave64 file, which PELMARA does not read; convert it "
                                                "to WAV or FLAC");

    if (hasId (head, "FORM") && (hasId (head + 8, "AIFF") || hasId (head + 8, "AIFC")))
        return probeAiff (stream, head, fileSize);

    if (hasId (head, "OggS"))
    {
        // The decoder takes the length from the last page's granule, which a byte of a packet cannot exceed by far.
        auto probe          = lengthsFor (AudioContainer::ogg, -1, -1);
        // Deliberately far too high: it counts a full largest block for each byte, so it can only
        // catch absurd lengths.
        probe.presentFrames = fileSize * largestVorbisBlock;
        return probe;
    }

    const auto start = skipId3 (head);
    Byte afterTag[4] {};
    // The tag's size is unchecked until here and may point past the file's end.
    if (start + 4 <= fileSize && readAt (stream, start, afterTag, 4) && hasId (afterTag, "fLaC"))
        return probeFlac (stream, start, fileSize);

    return probeMp3 (stream, start, fileSize);
}
} // namespace Tolvane::Render
