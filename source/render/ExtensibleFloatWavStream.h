#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace Tolvane::Render
{
/** The stream a float WAV writer writes into, handing its file the extensible header readers expect.

    For mono and stereo the framework writes a float WAV's format chunk in its 16-byte form, which has no room
    for the size field a float format needs, so readers such as sox warn about it. That chunk and the padding
    chunk before it take exactly as many bytes as the extensible form with a shorter padding chunk: each time
    the header is written (at the start and once more when the writer closes), its format part is held back and
    written in the extensible form instead. Anything else passes through unchanged. */
class ExtensibleFloatWavStream final : public juce::OutputStream
{
public:
    explicit ExtensibleFloatWavStream (std::unique_ptr<juce::OutputStream> destination);

    void flush() override { destination->flush(); }
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    // The padding and format chunks, between "RIFF size WAVE" and the data chunk.
    static constexpr juce::int64 regionStart = 12, regionEnd = 96;

    bool writeRegion();

    std::unique_ptr<juce::OutputStream> destination;
    juce::int64 position = 0;
    std::array<juce::uint8, (size_t) (regionEnd - regionStart)> region {};
};
} // namespace Tolvane::Render
