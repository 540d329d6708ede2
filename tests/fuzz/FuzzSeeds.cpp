// Writes the seed corpus under tests/fuzz/corpus from a real processor: the saved states of the default and
// of every factory preset (raw, and as XML text for the wrapped encoding), parameter texts a host would send,
// and a few processing sessions. Run it again only when the state format changes:
//
//   build-fuzz/fuzz/PelmaraFuzzSeeds tests/fuzz/corpus

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void writeSeed (const juce::File& folder, const juce::String& name, const Bytes& bytes)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}

Bytes withModeByte (std::uint8_t mode, const void* data, size_t size)
{
    Bytes bytes { mode };
    const auto* first = static_cast<const std::uint8_t*> (data);
    bytes.insert (bytes.end(), first, first + size);
    return bytes;
}

void writeStateSeeds (const juce::File& folder, PelmaraAudioProcessor& processor, const juce::String& name)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    writeSeed (folder, name + ".state", withModeByte (0, state.getData(), state.getSize()));

    const auto xml  = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
    writeSeed (folder, name + ".xml", withModeByte (1, text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void writeTextSeeds (const juce::File& folder)
{
    const std::vector<std::pair<int, const char*>> texts = {
        { 1, "80 Hz" },     { 1, "2.5k" },      { 5, "12.0 kHz" }, { 5, "350" }, { 3, "0.50" }, { 8, "1.00" },
        { 2, "Brickwall" }, { 6, "24 dB/oct" }, { 0, "On" },       { 9, "Off" }, { 10, "1" },   { 11, "true" },
    };

    for (size_t i = 0; i < texts.size(); ++i)
    {
        const juce::String text (texts[i].second);
        Bytes bytes { (std::uint8_t) texts[i].first, 16 };
        bytes.insert (bytes.end(), text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
        writeSeed (folder, "text-" + juce::String (i), bytes);
    }
}

void writeProcessingSeeds (const juce::File& folder)
{
    // Stereo at 48 kHz with 512-sample blocks: both filters on, Brickwall, resonance, oversampling and level
    // match; blocks of noise; delta monitoring with the low-pass focus; hostile samples; then bypass.
    // A block is { 6, size (2 bytes), signal kind, seed (4 bytes), amplitude index }.
    const Bytes session = { 0,  1,   0xff, 0x01, 0,   0, 127,  0,    4, 127, 0, 2,    127,  0, 8, 90,   0,
                            10, 127, 0,    11,   127, 6, 0x00, 0x02, 1, 1,   2, 3,    4,    1, 6, 0x00, 0x02,
                            1,  5,   6,    7,    8,   0, 1,    1,    2, 1,   7, 0x00, 0x04, 2, 9, 9,    9,
                            9,  0,   0,    9,    127, 6, 0xff, 0x05, 1, 3,   3, 3,    3,    0 };
    writeSeed (folder, "session-stereo", session);

    // Mono at 44.1 kHz, 4096-sample blocks (so a 12288-sample block is chunked), a preset, A/B, and a block
    // of raw floats: 1, -1, NaN, then zeros.
    const Bytes mono = { 1,    0,    0xff, 0x0f, 3,    10,   6,    0x00, 0x30, 1,    1,   1, 1,
                         1,    0,    4,    7,    0x10, 0x00, 0,    0,    0,    0,    0,   0, 0x00,
                         0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0xc0, 0x7f };
    writeSeed (folder, "session-mono", mono);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 1;

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    {
        PelmaraAudioProcessor processor;
        writeStateSeeds (corpus.getChildFile ("state"), processor, "default");

        for (int preset = 1; preset < processor.getNumPrograms(); ++preset)
        {
            processor.setCurrentProgram (preset);
            writeStateSeeds (corpus.getChildFile ("state"), processor, "preset-" + juce::String (preset));
        }

        processor.setOversampling2x (true);
        writeStateSeeds (corpus.getChildFile ("state"), processor, "oversampled");
    }

    writeTextSeeds (corpus.getChildFile ("text"));
    writeProcessingSeeds (corpus.getChildFile ("process"));
    return 0;
}
