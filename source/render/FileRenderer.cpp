#include "FileRenderer.h"

#include "ExtensibleFloatWavStream.h"
#include "core/PluginProcessor.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane::Render
{
namespace
{
// Samples decoded, processed and encoded per pass: large enough that reads and writes cost little per sample,
// small enough to stay in the cache. A multiple of every block size up to it.
constexpr int samplesPerPass       = 16384;
constexpr int largestBlockSize     = 65536;
constexpr int flacCompressionLevel = 5; // the codec's own default: nearly the smallest files at a fraction of the cost

RenderOutcome failed (RenderFailure failure, const juce::String& message)
{
    RenderOutcome outcome;
    outcome.failure = failure;
    outcome.message = message;
    return outcome;
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    struct stat first
    {
    }, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/** Why a file that JUCE would not open as audio cannot be read, in the user's words. */
juce::String describeUnreadable (const juce::File& input)
{
    if (! input.exists())
        return "no such file";

    if (input.isDirectory())
        return "is a directory";

    juce::FileInputStream stream (input);
    if (stream.failedToOpen())
        return stream.getStatus().getErrorMessage().trim().toLowerCase();

    return "not an audio file PELMARA can read (WAV, AIFF, FLAC, Ogg Vorbis or MP3)";
}

/** A reader for any format JUCE knows: the one the file's extension names first, then each in turn, so that a
    file with a missing or wrong extension still opens. */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& input)
{
    if (! input.existsAsFile())
        return nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input)); reader != nullptr)
        return reader;

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (input.createInputStream()));
}

/** A uniquely named, hidden file beside the target, so that a half-written render never carries the target's
    name and two renders of the same target cannot share one. */
juce::File temporarySiblingOf (const juce::File& target)
{
    static std::atomic<unsigned int> counter { 0 };
    const auto name = "." + target.getFileName() + ".partial-" + juce::String ((int) ::getpid()) + "-"
                      + juce::String (counter.fetch_add (1, std::memory_order_relaxed));
    return target.getSiblingFile (name);
}

/** Moves the finished file onto the target: atomically replacing it, or failing if it has appeared meanwhile. */
juce::Result moveIntoPlace (const juce::File& temporary, const juce::File& target, bool overwrite)
{
    const auto from = temporary.getFullPathName().toRawUTF8();
    const auto to   = target.getFullPathName().toRawUTF8();

    if (overwrite)
        return ::rename (from, to) == 0 ? juce::Result::ok() : juce::Result::fail (std::strerror (errno));

    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return juce::Result::ok();

    if (errno == EEXIST)
        return juce::Result::fail ("already exists");

    if (errno != EINVAL && errno != ENOSYS) // a file system without the no-replace rename
        return juce::Result::fail (std::strerror (errno));

    if (target.exists())
        return juce::Result::fail ("already exists");

    return ::rename (from, to) == 0 ? juce::Result::ok() : juce::Result::fail (std::strerror (errno));
}

/** An unbuffered file stream that remembers the first write failure, including one that only shows when a
    writer's destructor writes its last frames or rewrites a header: the encoders report neither. Unbuffered,
    because the encoders already write in large pieces, and because the file stream's own flush forces the
    data to disk, which would make every render wait for the drive. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, juce::Result& statusToSet) : stream (file, 0), status (statusToSet)
    {
        remember (stream.openedOk());
    }

    void flush() override {}
    bool setPosition (juce::int64 position) override { return remember (stream.setPosition (position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return remember (stream.write (data, numBytes)); }

private:
    bool remember (bool ok)
    {
        if (! ok && status.wasOk())
        {
            // A short write, as at the end of the space, fails without an error of its own.
            const auto reason = stream.getStatus().getErrorMessage();
            status            = juce::Result::fail (
                           reason.isNotEmpty() ? reason : juce::String ("not all data could be written; the disk may be full"));
        }

        return ok;
    }

    juce::FileOutputStream stream;
    juce::Result& status;
};

std::unique_ptr<juce::AudioFormatWriter> createWriter (OutputFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    auto bitsPerSample = 24;

    switch (format)
    {
        case OutputFormat::wav24: audioFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case OutputFormat::wav32f:
            audioFormat   = std::make_unique<juce::WavAudioFormat>();
            bitsPerSample = 32;
            break;
        case OutputFormat::flac: audioFormat = std::make_unique<juce::FlacAudioFormat>(); break;
    }

    if (format == OutputFormat::wav32f)
        stream = std::make_unique<ExtensibleFloatWavStream> (std::move (stream));

    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {},
                                      flacCompressionLevel));
    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

/** Deletes the temporary file on every way out except a successful rename. */
struct TemporaryFileGuard
{
    juce::File file;
    ~TemporaryFileGuard() { file.deleteFile(); }
};
} // namespace

//==============================================================================
juce::String getFileExtension (OutputFormat format)
{
    return format == OutputFormat::flac ? ".flac" : ".wav";
}

juce::String getFormatName (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav24: return "wav24";
        case OutputFormat::wav32f: return "wav32f";
        case OutputFormat::flac: return "flac";
    }

    return {};
}

RenderOutcome renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                          bool overwrite, const std::function<void (double)>& progress,
                          const std::function<bool()>& shouldCancel)
{
    //==============================================================================
    // Everything that can be refused is refused before a file is created.
    if (settings.blockSize < 1 || settings.blockSize > largestBlockSize)
        return failed (RenderFailure::invalidSettings, "block size " + juce::String (settings.blockSize)
                                                           + " is outside 1 to " + juce::String (largestBlockSize));

    if (! std::isfinite (settings.tailSeconds) || settings.tailSeconds < 0.0 || settings.tailSeconds > 1.0e6)
        return failed (RenderFailure::invalidSettings, "tail of " + juce::String (settings.tailSeconds)
                                                           + " seconds is not a length that can be rendered");

    if (settings.state.getSize() > 0)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (settings.state.getData(),
                                                                 (int) settings.state.getSize());
        if (xml == nullptr || ! xml->hasTagName ("Parameters"))
            return failed (RenderFailure::invalidSettings, "the settings are not a PELMARA state");
    }

    if (isSameFile (input, output))
        return failed (RenderFailure::outputIsInput, quoted (output) + " is the input file; it is never overwritten");

    if (output.isDirectory())
        return failed (RenderFailure::outputUnwritable, quoted (output) + " is a directory");

    if (output.exists() && ! overwrite)
        return failed (RenderFailure::outputExists, quoted (output) + " already exists");

    const auto reader = openReader (input);
    if (reader == nullptr)
        return failed (RenderFailure::inputUnreadable,
                       "cannot read " + quoted (input) + ": " + describeUnreadable (input));

    const auto numChannels = (int) reader->numChannels;
    const auto sampleRate  = reader->sampleRate;

    if (numChannels < 1 || numChannels > 2)
        return failed (RenderFailure::inputUnreadable, "cannot read " + quoted (input) + ": it has "
                                                           + juce::String (numChannels)
                                                           + " channels; PELMARA renders mono and stereo files");

    if (! (sampleRate >= 1.0 && sampleRate <= 1.0e6))
        return failed (RenderFailure::inputUnreadable,
                       "cannot read " + quoted (input) + ": it has no usable sample rate");

    //==============================================================================
    PelmaraAudioProcessor processor;
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    processor.setBusesLayout (layout);

    if (settings.state.getSize() > 0)
        processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());

    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, settings.blockSize);

    //==============================================================================
    const auto temporary = temporarySiblingOf (output);
    TemporaryFileGuard guard { temporary };
    auto writeStatus = juce::Result::ok();
    std::unique_ptr<juce::AudioFormatWriter> writer;

    {
        auto fileStream = std::make_unique<CheckedFileStream> (temporary, writeStatus);
        if (writeStatus.failed())
            return failed (RenderFailure::outputUnwritable, "cannot write " + quoted (output) + ": "
                                                                + writeStatus.getErrorMessage().trim().toLowerCase());

        writer = createWriter (settings.format, std::move (fileStream), sampleRate, numChannels);
    }

    if (writer == nullptr)
        return failed (RenderFailure::outputUnwritable, "cannot write " + quoted (output) + " as "
                                                            + getFormatName (settings.format) + " at "
                                                            + juce::String (sampleRate) + " Hz");

    const auto inputLength = reader->lengthInSamples;
    const auto totalLength = inputLength + (juce::int64) std::llround (settings.tailSeconds * sampleRate);
    const auto passLength  = settings.blockSize * juce::jmax (1, samplesPerPass / settings.blockSize);

    juce::AudioBuffer<float> pass (numChannels, passLength);
    juce::MidiBuffer noMidi;

    if (progress)
        progress (0.0);

    for (juce::int64 position = 0; position < totalLength;)
    {
        const auto length    = (int) juce::jmin ((juce::int64) passLength, totalLength - position);
        const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, inputLength - position);

        // A compressed stream that ends before the length its header announced (MP3 lengths are estimates)
        // reads as false with the missing samples silent: the render carries on with that silence.
        if (fromInput > 0)
            reader->read (&pass, 0, fromInput, position, true, numChannels > 1);

        if (fromInput < length)
            for (int channel = 0; channel < numChannels; ++channel)
                pass.clear (channel, fromInput, length - fromInput);

        for (int start = 0; start < length; start += settings.blockSize)
        {
            if (shouldCancel && shouldCancel())
                return failed (RenderFailure::cancelled, "cancelled");

            const auto blockLength = juce::jmin (settings.blockSize, length - start);
            juce::AudioBuffer<float> block (pass.getArrayOfWritePointers(), numChannels, start, blockLength);
            processor.processBlock (block, noMidi);

            if (progress)
                progress ((double) (position + start + blockLength) / (double) totalLength);
        }

        if (! writer->writeFromAudioSampleBuffer (pass, 0, length) && writeStatus.wasOk())
            writeStatus = juce::Result::fail ("the encoder failed");

        if (writeStatus.failed())
            break;

        position += length;
    }

    processor.releaseResources();
    writer.reset(); // finishes the file: the last frames and the header

    if (writeStatus.failed())
        return failed (RenderFailure::outputUnwritable,
                       "cannot write " + quoted (output) + ": " + writeStatus.getErrorMessage().trim().toLowerCase());

    if (shouldCancel && shouldCancel())
        return failed (RenderFailure::cancelled, "cancelled");

    if (const auto moved = moveIntoPlace (temporary, output, overwrite); moved.failed())
    {
        const auto reason = moved.getErrorMessage();
        return reason == "already exists" ? failed (RenderFailure::outputExists, quoted (output) + " already exists")
                                          : failed (RenderFailure::outputUnwritable,
                                                    "cannot write " + quoted (output) + ": " + reason.toLowerCase());
    }

    guard.file = juce::File();

    if (progress)
        progress (1.0);

    RenderOutcome outcome;
    outcome.succeeded      = true;
    outcome.samplesWritten = totalLength;
    outcome.sampleRate     = sampleRate;
    outcome.message        = "rendered " + quoted (output);
    return outcome;
}
} // namespace Tolvane::Render
