#include "FilePlayer.h"

#include "render/InputFile.h"

namespace Tolvane::App
{
namespace
{
// About 0.7 s at 48 kHz: enough that a slow disk never starves the device.
constexpr int readAheadSamples = 32768;

} // namespace

FilePlayer::FilePlayer()
{
    formats.registerBasicFormats();
    transport.addChangeListener (this);
    readAheadThread.startThread();
}

FilePlayer::~FilePlayer()
{
    transport.removeChangeListener (this);
    transport.setSource (nullptr);
    readAheadThread.stopThread (2000);
}

juce::Result FilePlayer::open (const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason)
    { return juce::Result::fail ("\"" + file.getFileName() + "\" could not be opened: " + reason + "."); };

    // The renderer's reader: decoded by what the content is, no longer than the file holds, and nothing but a
    // regular file opened (a FIFO would block the message thread).
    auto input  = Render::openInputFile (file);
    auto reader = std::move (input.reader);
    if (reader == nullptr)
        return failure (input.error);

    if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return failure ("it contains no audio");

    const auto fileRate = reader->sampleRate;
    auto source         = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    source->setLooping (looping);

    setPlaying (false);
    transport.setSource (nullptr);
    readerSource = std::move (source);
    transport.setSource (readerSource.get(), readAheadSamples, &readAheadThread, fileRate, 2);
    currentFile = file;

    play();
    return juce::Result::ok();
}

juce::String FilePlayer::getFilePatterns() const
{
    return formats.getWildcardForAllFormats();
}

bool FilePlayer::canRead (const juce::File& file) const
{
    return formats.findFormatForFileExtension (file.getFileExtension()) != nullptr;
}

void FilePlayer::play()
{
    if (! hasFile())
        return;

    // A file that has played to its end starts again from the beginning.
    if (! looping && getPositionSeconds() >= getLengthSeconds() - 0.001)
        transport.setPosition (0.0);

    if (! transport.isPlaying())
        transport.start();
    setPlaying (true);
}

void FilePlayer::pause()
{
    // The transport itself keeps running: it is no longer pulled, so it holds its place. Its own stop would
    // wait for the device to finish a block, and wait a whole second when no device runs.
    setPlaying (false);
}

void FilePlayer::togglePlayPause()
{
    if (isPlaying())
        pause();
    else
        play();
}

void FilePlayer::stop()
{
    pause();
    transport.setPosition (0.0);
}

void FilePlayer::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
    if (readerSource != nullptr)
        readerSource->setLooping (shouldLoop);
}

double FilePlayer::getLengthSeconds() const
{
    // Read from the file: the transport knows its length only while a device runs.
    if (readerSource == nullptr)
        return 0.0;

    const auto* reader = readerSource->getAudioFormatReader();
    return (double) reader->lengthInSamples / reader->sampleRate;
}

double FilePlayer::getPositionSeconds() const
{
    if (! hasFile())
        return 0.0;

    // A looping source keeps counting past its end; the position shown is within the file.
    const auto length   = getLengthSeconds();
    const auto position = juce::jmax (0.0, transport.getCurrentPosition());
    if (length <= 0.0)
        return 0.0;

    return looping ? std::fmod (position, length) : juce::jmin (position, length);
}

void FilePlayer::setPositionSeconds (double seconds)
{
    if (hasFile())
        transport.setPosition (juce::jlimit (0.0, getLengthSeconds(), seconds));
}

void FilePlayer::prepare (double deviceRate, int maximumBlockSize)
{
    transport.prepareToPlay (maximumBlockSize, deviceRate);
}

void FilePlayer::release()
{
    transport.releaseResources();
}

bool FilePlayer::render (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! playing.load())
        return false;

    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));
    return true;
}

void FilePlayer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The transport stops by itself at the end of a file that does not loop.
    if (playing.load() && ! transport.isPlaying())
        setPlaying (false);
}

void FilePlayer::setPlaying (bool shouldPlay)
{
    if (playing.exchange (shouldPlay) != shouldPlay && onPlayStateChanged)
        onPlayStateChanged();
}
} // namespace Tolvane::App
