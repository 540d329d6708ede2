#include "FuzzTargets.h"

#include "render/InputFile.h"

namespace Tolvane::Fuzzing
{
namespace
{
constexpr juce::int64 framesReadAtMost = 1 << 20;
constexpr int framesPerRead            = 4096;

/** More frames than any container can fit in so many bytes: eight thousand for each (a Vorbis packet's
    largest block), with room for a header's worth. */
juce::int64 mostFramesIn (std::size_t size)
{
    return ((juce::int64) size + 8) * 8192;
}
} // namespace

Failure readAudioFile (const std::uint8_t* data, std::size_t size)
{
    auto input = Render::openInputStream (std::make_unique<juce::MemoryInputStream> (data, size, false));
    if (input.reader == nullptr)
        return input.error.isEmpty() ? Failure ("a refusal without a reason") : Failure();

    auto& reader = *input.reader;
    if (reader.lengthInSamples < 0 || reader.lengthInSamples > mostFramesIn (size))
        return "a length of " + juce::String (reader.lengthInSamples) + " frames from "
               + juce::String ((juce::int64) size) + " bytes";

    if (reader.numChannels < 1)
        return "no channels";

    if (reader.numChannels > 2)
        return {}; // a render refuses it here, before it reads

    juce::AudioBuffer<float> buffer ((int) reader.numChannels, framesPerRead);
    const auto toRead = juce::jmin (reader.lengthInSamples, framesReadAtMost);
    for (juce::int64 position = 0; position < toRead; position += framesPerRead)
        if (! reader.read (&buffer, 0, (int) juce::jmin ((juce::int64) framesPerRead, toRead - position), position,
                           true, reader.numChannels > 1))
            break;

    return {};
}
} // namespace Tolvane::Fuzzing
