/*
 * Opens an audio file and picks the decoder by its content. The file's kind is checked by name and
 * again on the open descriptor, which is then wrapped in a buffered stream. A probe of that stream
 * chooses the format or refuses it; MP3 data is put behind a frame filter first. The reader that
 * comes out owns the stream beneath it, and its length is cut to the frames the probe found.
 */
#include "InputFile.h"

#include "FileKinds.h"
#include "Mp3FrameStream.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Tolvane::Render
{
namespace
{
constexpr int readBufferSize = 1 << 16;

/** Reads an open file descriptor, which it owns, by position. */
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptorToOwn, juce::int64 size) : descriptor (descriptorToOwn), length (size) {}
    ~DescriptorInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Positions outside the file are clamped instead of refused, so this never reports a
        // failure.
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int numBytes) override
    {
        auto* bytes = static_cast<char*> (destination);
        int done    = 0;

        while (done < numBytes)
        {
            // Reads at the stream's own position and leaves the descriptor's offset alone. Short
            // reads are continued, and interrupted ones are repeated.
            const auto got = ::pread (descriptor, bytes + done, (size_t) (numBytes - done), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            // An error ends the read just as the end of the file does: the caller sees only a
            // smaller count.
            if (got <= 0)
                break;

            done += (int) got;
            position += got;
        }

        return done;
    }

private:
    const int descriptor;
    const juce::int64 length;
    juce::int64 position = 0;
};

std::unique_ptr<juce::AudioFormat> formatFor (AudioContainer container)
{
    switch (container)
    {
        case AudioContainer::wav: return std::make_unique<juce::WavAudioFormat>();
        case AudioContainer::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case AudioContainer::flac: return std::make_unique<juce::FlacAudioFormat>();
        case AudioContainer::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
        case AudioContainer::mp3: return std::make_unique<juce::MP3AudioFormat>();
        case AudioContainer::unknown: break;
    }

    return nullptr;
}

// Leaves the reader null, which is what callers test before they use the result.
InputFile fail (const juce::String& reason)
{
    InputFile input;
    input.error = reason;
    return input;
}
} // namespace

InputFile openInputFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat status
    {
    };
    if (::stat (path, &status) != 0)
        return fail (errno == ENOENT ? juce::String ("no such file") : describeError (errno));

    if (! S_ISREG (status.st_mode))
        return fail ("it is " + describeFileKind (status.st_mode) + ", not a regular file");

    // Non-blocking, and checked again once open, in case the name was given to a FIFO meanwhile.
    const auto descriptor = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return fail (describeError (errno));

    // This also refreshes status, so the size passed on below belongs to the file that was opened
    // and not to one that had the name earlier.
    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (descriptor);
        return fail ("it is " + describeFileKind (status.st_mode) + ", not a regular file");
    }

    // Each layer deletes the one beneath it, so destroying the outer stream closes the descriptor.
    return openInputStream (std::make_unique<juce::BufferedInputStream> (
        new DescriptorInputStream (descriptor, (juce::int64) status.st_size), readBufferSize, true));
}

InputFile openInputStream (std::unique_ptr<juce::InputStream> stream)
{
    const auto probe = probeAudioFile (*stream);
    if (probe.refusal.isNotEmpty())
        return fail (probe.refusal);

    // The framework's MP3 decoder takes any bytes that look like a frame: it sees only the checked frames.
    if (probe.container == AudioContainer::mp3)
    {
        juce::String refusal;
        // The stream is given away here and comes back wrapped. On null the reason is in refusal.
        stream = Mp3FrameStream::open (std::move (stream), probe.audioStart, refusal);
        if (stream == nullptr)
            return fail (refusal);
    }

    // The probe reads from the same stream, and the decoder has to start at its beginning.
    stream->setPosition (0);
    const auto format = formatFor (probe.container);
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), true));
    stream.release(); // the reader owns it, or deleted it on failure
    if (reader == nullptr)
        return fail ("its " + format->getFormatName() + " data cannot be decoded");

    // An MP3 of nothing but a VBR tag frame opens with a length and no channels.
    if (reader->numChannels < 1)
        return fail ("it contains no audio");

    // A negative count sets no bound. If the decoder announces 100000 frames and 60000 are
    // present, the reader is limited to 60000, while claimedFrames keeps the header's number so
    // that renderFile can warn. The subsection reader takes over the original one.
    if (probe.presentFrames >= 0 && reader->lengthInSamples > probe.presentFrames)
        reader = std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, probe.presentFrames, true);

    InputFile input;
    input.reader        = std::move (reader);
    input.claimedFrames = probe.claimedFrames;
    input.lengthIsExact = probe.lengthIsExact;
    return input;
}
} // namespace Tolvane::Render
