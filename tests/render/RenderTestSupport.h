/*
 * Gives the render tests their shared tools: temporary folders, generated audio, file reading and
 * writing, and two ways to get a result to compare. runTool drives the command-line tool in this
 * process and collects its status and text, while processDirectly feeds the same kind of input
 * straight to a processor. A state from stateWith can be used for the latter, and sameSamples then
 * tells whether two buffers match exactly.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "render/FileRenderer.h"
#include "render/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace Tolvane::Testing
{
/** A folder of its own for one test, removed with everything in it afterwards. */
class TestFolder
{
public:
    // ctest runs the tests as parallel processes: the process ID keeps their folders apart.
    TestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("pelmara-render-test-" + juce::String ((int) ::getpid()) + "-"
                                     + juce::String (nextNumber()++)))
    {
        // A process that ended early may have left a folder under the same ID and number, so the
        // test starts by clearing it.
        removeAll();
        folder.createDirectory();
    }

    ~TestFolder() { removeAll(); }

    // Only builds a path and creates nothing. A name with slashes, such as "new/deeper/out",
    // reaches into subfolders.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

    /** The names in the folder, hidden ones included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            result.add (entry.getFileName());
        result.sort (false);
        return result;
    }

private:
    // Sockets and pipes too, which the framework's recursive delete leaves behind with their folder: a later
    // process given the same ID would find them in its folder.
    void removeAll() const
    {
        // The overload that takes an error code reports failures through it instead of throwing,
        // which matters because the destructor calls this.
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    // Counts the folders made in this process, so two that exist at once differ in their last
    // number, such as -0 and -1.
    static int& nextNumber()
    {
        static int number = 0;
        return number;
    }

    juce::File folder;
};

//==============================================================================
enum class FileKind
{
    wav32f,
    wav24,
    flac,
    aiff,
    ogg
};

// Each channel starts 0.5 radians after the one before it, so the channels differ and a swap or a
// mix-up between them shows in the samples.
inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double rate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i,
                              amplitude
                                  * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate
                                                      + 0.5 * channel));
    return buffer;
}

/** Reproducible white noise at -8 dBFS peak. */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // The random values are used up channel by channel. Changing the loop order would give other
    // samples for the same seed. nextFloat lies from 0 up to but not including 1, so the samples
    // run from -0.4 to just under 0.4.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.4f);
    return buffer;
}

// A failed ASSERT returns from this function only; the calling test carries on, with the file
// missing or incomplete.
inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate,
                        FileKind kind = FileKind::wav32f)
{
    std::unique_ptr<juce::AudioFormat> format;
    // Used for 24-bit WAV, FLAC and AIFF. The WAV writer stores 32 bits as floating point, which
    // is how wav32f gets its format.
    auto bits = 24;
    switch (kind)
    {
        case FileKind::wav32f:
            format = std::make_unique<juce::WavAudioFormat>();
            bits   = 32;
            break;
        case FileKind::wav24: format = std::make_unique<juce::WavAudioFormat>(); break;
        case FileKind::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
        case FileKind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        case FileKind::ogg:
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            bits   = 16;
            break;
    }

    // FileOutputStream appends to an existing file, so without this a second write would land
    // behind the old audio.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only if it was created. Releasing it before the null check would
    // leak it on failure, and not releasing it at all would delete it twice on success.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat      = false;
    juce::String formatName;
};

// On an unreadable file this records a test failure and returns an empty result with a sample rate
// of 0, since ASSERT cannot be used in a function that returns a value.
inline AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));
    AudioFile result;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return result;
    }

    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    result.sampleRate    = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.isFloat       = reader->usesFloatingPointData;
    result.formatName    = reader->getFormatName();
    return result;
}

/** What the plug-ins do with the same input: processBlock on a fresh processor, block by block, with the
    given state and block size, then silence for the tail. */
inline juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double rate,
                                                 const juce::MemoryBlock& state, int blockSize, int tailSamples = 0)
{
    PelmaraAudioProcessor processor;
    // Anything other than one channel is treated as stereo, so the input must have one or two
    // channels to match the buses.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // An empty block leaves the new processor at its defaults. Layout and state are both set
    // before prepareToPlay, so that processing is prepared with them in place.
    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples() + tailSamples);
    // The buffer is not cleared when allocated, and the copy below fills only the input's length;
    // the tail has to be silent.
    output.clear();
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // This buffer refers to output's own memory, so processBlock works in place and nothing is
        // copied back. The last block may be shorter: 1000 samples in blocks of 512 give 512 and
        // 488.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return output;
}

/** A processor state with some parameters set by plain value. */
inline juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> plainValues, int preset = -1)
{
    PelmaraAudioProcessor processor;
    // The preset is loaded first so that the single values override it; a negative number keeps
    // the defaults.
    if (preset >= 0)
        processor.getPresetManager().loadPreset (preset);
    for (const auto& [id, value] : plainValues)
    {
        // Each id must name an existing parameter, as the result is used without a null check.
        auto* parameter = processor.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bits, not values: 0.0 and -0.0 count as different, and there is no tolerance for
    // rounding.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}

//==============================================================================
struct ToolRun
{
    int status = -1;
    std::string out, err;
};

/** pelmara-render in this process, as its main runs it. */
inline ToolRun runTool (const juce::StringArray& arguments, bool terminal = false)
{
    std::ostringstream out, err;
    // Stays false for the whole run, so a run made this way is never told to stop; interruption
    // needs a separate process that can be sent a signal.
    const std::atomic<bool> noInterrupt { false };
    ToolRun run;
    run.status = Render::runRenderTool (arguments, out, err, terminal, noInterrupt);
    run.out    = out.str();
    run.err    = err.str();
    return run;
}
} // namespace Tolvane::Testing
