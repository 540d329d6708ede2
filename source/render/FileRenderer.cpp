/*
 * Renders one audio file through a processor into a new file. Settings and paths are checked
 * first, then the input is opened and the processor prepared, and only then is an output file
 * created. Audio moves in passes: decode, fill up with silence, process in place block by block,
 * drop the latency at the start, encode. The output gets its name after the encoder has finished
 * and no write error is recorded, so an early return leaves nothing under that name.
 */
#include "FileRenderer.h"

#include "ExtensibleFloatWavStream.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "core/PluginProcessor.h"
#include "core/StateTextCheck.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace Tolvane::Render
{
namespace
{
// Samples decoded, processed and encoded per pass: large enough that reads and writes cost little per sample,
// small enough to stay in the cache. A multiple of every block size up to it.
constexpr int samplesPerPass       = 16384;
constexpr int largestBlockSize     = 65536;
constexpr int estimatedLengthPiece = 1152; // one MP3 frame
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

// Different paths can lead to one file through links, so device and inode numbers are compared
// too. If either file cannot be examined, for example an output that does not exist yet, they
// count as different.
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

/** The frames of the input from position into the pass, up to the first piece the decoder cannot deliver: a
    stream that ends before its announced length renders as long as it is, never padded. */
int readDecodedFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& pass, int numFrames,
                       juce::int64 position, bool lengthIsExact)
{
    // A decoder that only estimates its length (MP3) is read frame by frame, so its end is found to a frame.
    const auto piece  = lengthIsExact ? numFrames : estimatedLengthPiece;
    const auto stereo = pass.getNumChannels() > 1;

    for (int done = 0; done < numFrames; done += piece)
    {
        const auto length = juce::jmin (piece, numFrames - done);
        // The failed piece is not counted, even if part of it was decoded. With pieces of 1152, a
        // failure in the third returns 2304; with an exact length the pass is a single piece, so a
        // failure returns 0.
        if (! reader.read (&pass, done, length, position + done, true, stereo))
            return done;
    }

    return numFrames;
}

juce::String describeShortInput (const juce::File& input, juce::int64 present, juce::int64 claimed)
{
    return quoted (input) + " ends after " + juce::String (present) + " of the " + juce::String (claimed)
           + " sample frames its header claims; the " + juce::String (present) + " present are rendered";
}

// Returns null if the format cannot write this sample rate or channel count. The stream is then
// deleted here, because the encoder takes it over only on success.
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

    // Wrapped before the encoder sees it, so that the header passes through the wrapper both times
    // it is written.
    if (format == OutputFormat::wav32f)
        stream = std::make_unique<ExtensibleFloatWavStream> (std::move (stream));

    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {},
                                      flacCompressionLevel));
    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

} // namespace

//==============================================================================
juce::String getFileExtension (OutputFormat format)
{
    return format == OutputFormat::flac ? ".flac" : ".wav";
}

// Tests the block's form first and its content second: it has to decode to XML whose root is
// "Parameters". renderFile asks only about blocks that are not empty, since an empty one stands
// for the defaults.
bool isUsableState (const juce::MemoryBlock& state)
{
    // The plug-in's own rule: what its restore would ignore is no state.
    if (! isWellFormedStateBlock (state.getData(), (int) state.getSize()))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr && xml->hasTagName ("Parameters");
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

    // The bound keeps the later conversion to a frame count within 64 bits, and a NaN or infinite
    // value must not reach the rounding at all.
    if (! std::isfinite (settings.tailSeconds) || settings.tailSeconds < 0.0 || settings.tailSeconds > 1.0e6)
        return failed (RenderFailure::invalidSettings, "tail of " + juce::String (settings.tailSeconds)
                                                           + " seconds is not a length that can be rendered");

    if (settings.state.getSize() > 0 && ! isUsableState (settings.state))
        return failed (RenderFailure::invalidSettings, "the settings are not a PELMARA state");

    if (isSameFile (input, output))
        return failed (RenderFailure::outputIsInput, quoted (output) + " is the input file; it is never overwritten");

    if (const auto unreplaceable = describeUnreplaceable (output); unreplaceable.isNotEmpty())
        return failed (RenderFailure::outputUnwritable, unreplaceable);

    // An early answer that saves a useless render. The output may still appear while rendering, so
    // moveIntoPlace is given overwrite as well.
    if (output.exists() && ! overwrite)
        return failed (RenderFailure::outputExists, quoted (output) + " already exists");

    const auto opened = openInputFile (input);
    if (opened.reader == nullptr)
        return failed (RenderFailure::inputUnreadable, "cannot read " + quoted (input) + ": " + opened.error);

    auto& reader           = *opened.reader;
    const auto numChannels = (int) reader.numChannels;
    const auto sampleRate  = reader.sampleRate;

    if (numChannels < 1 || numChannels > 2)
        return failed (RenderFailure::inputUnreadable, "cannot read " + quoted (input) + ": it has "
                                                           + juce::String (numChannels)
                                                           + " channels; PELMARA renders mono and stereo files");

    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (! (sampleRate >= 1.0 && sampleRate <= highestSampleRate))
        return failed (RenderFailure::inputUnreadable,
                       "cannot read " + quoted (input) + ": it has no usable sample rate");

    //==============================================================================
    PelmaraAudioProcessor processor;
    // Input and output get the same layout as the file. Layout, state and offline mode are set
    // before prepareToPlay, so the processor prepares with their final values.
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
    removeStalePartialFiles (output.getParentDirectory());
    // Declared before the writer, as is writeStatus, so both outlive it. On an early return the
    // writer is destroyed first, and its last writes still find the file and the status.
    OutputFile file (output);
    if (file.getCreationResult().failed())
        return failed (RenderFailure::outputUnwritable,
                       "cannot write " + quoted (output) + ": " + file.getCreationResult().getErrorMessage());

    // The stream reports its write errors here, and the loop and the checks after it read them.
    auto writeStatus = juce::Result::ok();
    auto writer      = createWriter (settings.format, file.createStream (writeStatus), sampleRate, numChannels);
    if (writer == nullptr)
        return failed (RenderFailure::outputUnwritable, "cannot write " + quoted (output) + " as "
                                                            + getFormatName (settings.format) + " at "
                                                            + juce::String (sampleRate) + " Hz");

    // Half a second at 44100 Hz gives 22050 frames.
    const auto tailLength = (juce::int64) std::llround (settings.tailSeconds * sampleRate);
    // Not constant: it shrinks in the loop if the decoder runs out early.
    auto inputLength      = reader.lengthInSamples;

    // The output lines up with the input: the processor's latency is rendered past the end and left unwritten
    // at the start.
    const auto latency    = (juce::int64) processor.getLatencySamples();
    auto toDiscard        = latency;
    // A whole number of blocks, so only the very last block of a render can be short. A block size
    // of 512 gives 16384 frames, 1000 gives 16000, and 65536 gives a pass of one block.
    const auto passLength = settings.blockSize * juce::jmax (1, samplesPerPass / settings.blockSize);

    juce::AudioBuffer<float> pass (numChannels, passLength);
    juce::MidiBuffer noMidi;

    if (progress)
        progress (0.0);

    // The position counts frames fed to the processor, not frames written; the two differ by the
    // latency dropped so far. The end is worked out anew each time because inputLength can shrink.
    for (juce::int64 position = 0; position < inputLength + tailLength + latency;)
    {
        // Zero once the input is used up, when the difference turns negative. With 20000 input
        // frames and passes of 16384, the first pass takes 16384, the second 3616, and later ones
        // none.
        auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) passLength, inputLength - position);

        if (fromInput > 0)
        {
            const auto decoded = readDecodedFrames (reader, pass, fromInput, position, opened.lengthIsExact);
            // The input really ends here, so the tail follows directly. If 1152 frames are decoded
            // at position 16384, the length becomes 17536 and later passes read nothing.
            if (decoded < fromInput)
                inputLength = position + decoded;
            fromInput = decoded;
        }

        const auto totalLength = inputLength + tailLength + latency;
        const auto length      = (int) juce::jmin ((juce::int64) passLength, totalLength - position);
        // Happens when the decoder delivers nothing and neither tail nor latency is left to
        // render.
        if (length <= 0)
            break;

        // The pass still holds the previous pass's output. Silence has to replace it after the
        // input's end, because this is what the processor is fed for the tail and the latency.
        for (int channel = 0; channel < numChannels; ++channel)
            pass.clear (channel, fromInput, passLength - fromInput);

        for (int start = 0; start < length; start += settings.blockSize)
        {
            // Returning from here skips moveIntoPlace, so the output's name is never given to the
            // partial file.
            if (shouldCancel && shouldCancel())
                return failed (RenderFailure::cancelled, "cancelled");

            const auto blockLength = juce::jmin (settings.blockSize, length - start);
            // Refers to the samples in the pass without copying them, so processing replaces them
            // in place.
            juce::AudioBuffer<float> block (pass.getArrayOfWritePointers(), numChannels, start, blockLength);
            processor.processBlock (block, noMidi);

            if (progress)
                progress ((double) (position + start + blockLength) / (double) totalLength);
        }

        // With a latency of 20000 and passes of 16384, the first pass is dropped whole and the
        // second loses 3616 frames. What gets written adds up to input plus tail.
        const auto discarded = (int) juce::jmin (toDiscard, (juce::int64) length);
        toDiscard -= discarded;

        // The stream's own error says more than the encoder's plain failure, so the general
        // message is used only when no error is recorded.
        if (discarded < length && ! writer->writeFromAudioSampleBuffer (pass, discarded, length - discarded)
            && writeStatus.wasOk())
            writeStatus = juce::Result::fail ("the encoder failed");

        if (writeStatus.failed())
            break;

        position += length;
    }

    processor.releaseResources();
    writer.reset(); // finishes the file: the last frames and the header

    // Checked after the writer is gone, since closing it writes too and can fail, for instance on
    // a full disk.
    if (writeStatus.failed())
        return failed (RenderFailure::outputUnwritable,
                       "cannot write " + quoted (output) + ": " + writeStatus.getErrorMessage());

    // The last chance to cancel: after this the file gets its name.
    if (shouldCancel && shouldCancel())
        return failed (RenderFailure::cancelled, "cancelled");

    if (const auto moved = file.moveIntoPlace (overwrite); moved.failed())
    {
        const auto reason = moved.getErrorMessage();
        // The kind of failure is told from the message alone. The wording has to stay the same as
        // in OutputFile, or an existing output would be reported as unwritable.
        return reason == "already exists"
                   ? failed (RenderFailure::outputExists, quoted (output) + " already exists")
                   : failed (RenderFailure::outputUnwritable, "cannot write " + quoted (output) + ": " + reason);
    }

    // The last block may have reported 1.0 already, before the file was finished, so callers
    // should judge success by the outcome and not by the progress.
    if (progress)
        progress (1.0);

    RenderOutcome outcome;
    outcome.succeeded      = true;
    outcome.samplesWritten = inputLength + tailLength;
    outcome.sampleRate     = sampleRate;
    outcome.message        = "rendered " + quoted (output);
    // By now inputLength is what the decoder really delivered. A claim of -1 is never larger, so a
    // header that announces nothing gives no warning.
    if (opened.lengthIsExact && opened.claimedFrames > inputLength)
        outcome.warning = describeShortInput (input, inputLength, opened.claimedFrames);
    return outcome;
}
} // namespace Tolvane::Render
