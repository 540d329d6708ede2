/*
 * Passes a WAV writer's bytes on to another stream, except bytes 12 to 95, which are collected in
 * a buffer until the last of them arrives. Then the buffer goes out in one piece, rewritten if it
 * holds the short float format chunk and as it came otherwise. The stream's own position decides
 * where each byte belongs, because the destination's position lags behind while bytes are being
 * held back.
 */
#include "ExtensibleFloatWavStream.h"

#include <algorithm>
#include <cstring>

namespace Tolvane::Render
{
namespace
{
constexpr size_t paddingChunk     = 0; // offsets within the region
constexpr size_t shortFormatChunk = 60;
constexpr juce::uint16 ieeeFloat = 3, extensible = 0xfffe;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT as it is stored in the file.
constexpr juce::uint8 floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The caller makes sure that four bytes exist at offset; nothing here checks the range.
template <typename Bytes>
bool hasId (const Bytes& bytes, size_t offset, const char* id)
{
    return std::memcmp (bytes.data() + offset, id, 4) == 0;
}

template <typename Bytes>
juce::uint32 readLittle (const Bytes& bytes, size_t offset, int numBytes)
{
    juce::uint32 value = 0;
    // Goes from the last byte to the first, so the highest byte is shifted furthest: 34 00 00 00
    // (hex) gives 52.
    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | bytes[offset + (size_t) i];
    return value;
}

template <typename Bytes>
void writeLittle (Bytes& bytes, size_t offset, juce::uint32 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i, value >>= 8)
        bytes[offset + (size_t) i] = (juce::uint8) (value & 0xff);
}
} // namespace

ExtensibleFloatWavStream::ExtensibleFloatWavStream (std::unique_ptr<juce::OutputStream> destinationToUse)
    : destination (std::move (destinationToUse))
{
}

bool ExtensibleFloatWavStream::setPosition (juce::int64 newPosition)
{
    // A position inside the region is only remembered. The destination is not moved, since
    // writeRegion seeks to the region's start itself.
    position = newPosition;
    return newPosition >= regionStart && newPosition < regionEnd ? true : destination->setPosition (newPosition);
}

bool ExtensibleFloatWavStream::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    auto ok     = true;

    while (numBytes > 0 && ok)
    {
        const auto inRegion = position >= regionStart && position < regionEnd;
        // Cuts the data where the region starts and ends, so each run lies wholly inside or
        // outside it. A write of 100 bytes at position 0 becomes runs of 12, 84 and 4 bytes.
        const auto boundary = position < regionStart ? regionStart
                                                     : (inRegion ? regionEnd : position + (juce::int64) numBytes);
        const auto count    = (size_t) std::min<juce::int64> ((juce::int64) numBytes, boundary - position);

        if (inRegion)
        {
            std::memcpy (region.data() + (position - regionStart), bytes, count);
            // Only the region's last byte sends it out, and that leaves the destination at byte
            // 96, where the next run continues.
            if (position + (juce::int64) count == regionEnd)
                ok = writeRegion();
        }
        else
        {
            ok = destination->write (bytes, count);
        }

        position += (juce::int64) count;
        bytes += count;
        numBytes -= count;
    }

    return ok;
}

bool ExtensibleFloatWavStream::writeRegion()
{
    auto out                      = region;
    // The sizes have to match as well as the names: 8 + 52 bytes of padding chunk put the format
    // chunk at 60, and its 8 + 16 bytes end at 84, the region's size.
    const auto isShortFloatFormat = hasId (region, paddingChunk, "JUNK") && readLittle (region, 4, 4) == 52
                                    && hasId (region, shortFormatChunk, "fmt ") && readLittle (region, 64, 4) == 16
                                    && readLittle (region, 68, 2) == ieeeFloat;

    if (isShortFloatFormat)
    {
        const auto numChannels = readLittle (region, 70, 2);
        const auto bits        = readLittle (region, 82, 2);

        out.fill (0);
        std::memcpy (out.data(), "JUNK", 4);
        // The padding shrinks by the 24 bytes that the format chunk gains: 8 + 28 is 36, and 8 +
        // 40 more is again 84, so the data chunk stays where it was.
        writeLittle (out, 4, 28, 4);
        std::memcpy (out.data() + 36, "fmt ", 4);
        writeLittle (out, 40, 40, 4);
        writeLittle (out, 44, extensible, 2);
        std::memcpy (out.data() + 46, region.data() + 70, 14); // channels, rate, bytes per second, alignment, bits
        writeLittle (out, 60, 22, 2);                          // the extension's size
        writeLittle (out, 62, bits, 2);                        // valid bits
        writeLittle (out, 64, numChannels == 1 ? 0x4u : (numChannels == 2 ? 0x3u : 0u), 4); // centre, or left and right
        std::memcpy (out.data() + 68, floatSubFormat, sizeof (floatSubFormat));
    }

    return destination->setPosition (regionStart) && destination->write (out.data(), out.size());
}
} // namespace Tolvane::Render
