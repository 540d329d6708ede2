/*
 * Checks properties of the plugin's processor on arbitrary bytes. Each target turns its input into
 * something a host could send (a saved state, a parameter text, or a session of commands and
 * audio), hands it to a processor and returns an empty Failure, or a description of the first
 * property broken. Reads past the end of an input give zeros, so a short input still decodes to
 * something. The two state targets share one decoder and the same range and round-trip checks. A
 * description becomes a printed message and an abort only in runOrAbort.
 */
#include "FuzzTargets.h"

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Tolvane::Fuzzing
{
namespace
{
namespace ID = ParameterIDs;

/** Reads an input front to back; past its end every read gives zeros. */
class ByteReader
{
public:
    // The bytes are borrowed, not copied, so they must outlive the reader. Null is fine with a
    // size of 0, since no byte is then read.
    ByteReader (const std::uint8_t* bytes, std::size_t numBytes) noexcept : data (bytes), size (numBytes) {}

    bool isExhausted() const noexcept { return position >= size; }

    std::uint8_t nextByte() noexcept { return position < size ? data[position++] : 0; }

    std::uint16_t nextUint16() noexcept
    {
        // Low byte first: 0xff, 0x01 reads as 0x01ff, or 511. It is read in a statement of its own
        // because the operands of | have no fixed order of evaluation.
        const auto low = nextByte();
        return (std::uint16_t) (low | (nextByte() << 8));
    }

    std::uint32_t nextUint32() noexcept
    {
        const auto low = nextUint16();
        return (std::uint32_t) low | ((std::uint32_t) nextUint16() << 16);
    }

    /** Any float at all, NaN and infinity included. */
    float nextFloatBits() noexcept
    {
        // The copy keeps the bit pattern: the bytes 00 00 80 3f make 0x3f800000, which is 1.0f.
        const auto bits = nextUint32();
        float value     = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

/** The bytes as a host state: raw when the first byte is even, else the rest is XML text in a valid wrapper
    (so that mutations of the text reach the parser instead of failing the length check). */
juce::MemoryBlock decodeStateInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};

    if ((data[0] & 1) == 0)
        return { data + 1, size - 1 };

    const auto textLength = (std::uint32_t) (size - 1);
    juce::MemoryBlock block;
    block.append ("\x56\x43\x32\x21", 4); // the wrapper's magic number, little-endian
    block.append (&textLength, sizeof (textLength));
    block.append (data + 1, size - 1);
    block.append ("", 1);
    return block;
}

Failure checkParameters (PelmaraAudioProcessor& processor)
{
    auto& tree = processor.getParameterTree();

    for (const auto* id : ID::all)
    {
        const auto plain      = tree.getRawParameterValue (id)->load();
        const auto normalised = tree.getParameter (id)->getValue();
        const auto range      = tree.getParameterRange (id);

        // The finite test is needed in its own right: NaN compares false with both ends and would
        // pass as in range.
        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            return juce::String (id) + " holds the plain value " + juce::String (plain);

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return juce::String (id) + " holds the normalised value " + juce::String (normalised);
    }

    return {};
}

juce::MemoryBlock savedState (PelmaraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::String stateText (const juce::MemoryBlock& state)
{
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8);
}

// Restores into a fresh processor, so a value missing from the state cannot be hidden by one left
// over from the first. Any differing byte is a failure, and both texts go into the message.
Failure checkRoundTrip (const juce::MemoryBlock& state)
{
    PelmaraAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());

    if (const auto again = savedState (other); again != state)
        return "the restored state does not round-trip to the same bytes:\n" + stateText (state) + "\nbecame\n"
               + stateText (again);

    return {};
}

//==============================================================================
/** Text from arbitrary bytes: UTF-8 when it is valid, else one character per byte. */
juce::String textFromBytes (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    for (std::size_t i = 0; i < size; ++i)
        text += juce::String::charToString ((juce::juce_wchar) data[i]);
    return text;
}

//==============================================================================
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0, 384000.0, 0.0, -1.0 };

// Next to NaN and the infinities stand subnormals and huge finite values: 1e20 fits a float, but
// its square, 1e40, is past the limit of about 3.4e38.
constexpr float specialSamples[] = { std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -1.0e-39f,
                                     std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(),
                                     1.0e20f };

constexpr float amplitudes[] = { 1.0f, 0.25f, 1.0e-3f, 1.0e-40f, 8.0f, 1.0e6f, 1.0e20f, 3.0e38f };

/** One host: a processor, its layout and preparation, and a buffer as large as the biggest block it sends. */
struct FuzzedHost
{
    PelmaraAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int numChannels   = 2;
    int preparedBlock = 512;

    // Rate and block size come from three bytes: 1, 0xff, 0x01 gives 48 kHz and 1 + 511 = 512
    // samples. The buffer holds three times the prepared size because a session may send blocks
    // that large. Its channel count comes from chooseLayout, which therefore has to run first.
    void prepare (ByteReader& reader)
    {
        const auto rate = sampleRates[reader.nextByte() % std::size (sampleRates)];
        preparedBlock   = 1 + reader.nextUint16() % 4096;
        processor.prepareToPlay (rate, preparedBlock);
        buffer.setSize (numChannels, 3 * preparedBlock, false, false, true);
    }

    void chooseLayout (bool mono)
    {
        numChannels    = mono ? 1 : 2;
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
    }

    void writeParameter (ByteReader& reader)
    {
        auto* parameter   = processor.getParameters()[reader.nextByte() % ID::numParameters];
        // Below 128 the byte is a normalised value in steps of 1/127, so 127 gives 1.0; from 128
        // up the next four bytes are taken as any float, which sends out-of-range and non-finite
        // values as well.
        const auto choice = reader.nextByte();
        const auto value  = choice < 128 ? (float) choice / 127.0f : reader.nextFloatBits();
        parameter->setValueNotifyingHost (value);
    }

    /** Fills a block from the input and processes it; false when finite samples gave non-finite output. */
    bool processBlock (ByteReader& reader, int numSamples)
    {
        const auto mode = reader.nextByte() % 5;
        juce::Random random ((juce::int64) reader.nextUint32());
        const auto amplitude = amplitudes[reader.nextByte() % std::size (amplitudes)];

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                switch (mode)
                {
                    case 0: samples[i] = reader.isExhausted() ? 0.0f : reader.nextFloatBits(); break;
                    case 1: samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f); break;
                    case 2:
                        samples[i] = random.nextInt (64) == 0
                                         ? specialSamples[(size_t) random.nextInt ((int) std::size (specialSamples))]
                                         : 2.0f * random.nextFloat() - 1.0f;
                        break;
                    case 3: samples[i] = (i / 37) % 2 == 0 ? amplitude : -amplitude; break;
                    default: samples[i] = 0.0f; break;
                }
            }
        }

        // Has to be noted before processing, which overwrites the samples in place: the block
        // below points into the buffer rather than copying it. That sharing also lets the second
        // allFinite see the output. A non-finite input sample excuses this block's output.
        const auto inputFinite = allFinite (numSamples);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        processor.processBlock (block, midi);
        return ! inputFinite || allFinite (numSamples);
    }

    bool allFinite (int numSamples) const
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }
};
} // namespace

//==============================================================================
Failure restoreHostState (const std::uint8_t* data, std::size_t size)
{
    PelmaraAudioProcessor processor;
    const auto state = decodeStateInput (data, size);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    if (processor.isDeltaMonitoring())
        return "a restore left delta monitoring on";

    if (auto failure = checkParameters (processor); failure.isNotEmpty())
        return failure;

    // Compares states the processor wrote itself. The input may be broken or ignored, so its own
    // bytes need not come back.
    return checkRoundTrip (savedState (processor));
}

Failure restoreSlotState (const std::uint8_t* data, std::size_t size)
{
    PelmaraAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    presets.loadStateFrom (decodeStateInput (data, size));

    if (auto failure = checkParameters (processor); failure.isNotEmpty())
        return failure;

    // The first toggle leaves for the other slot and the second comes back, so a slot that loses
    // or alters anything shows as a difference in the saved bytes.
    const auto loaded = savedState (processor);
    presets.toggleAB();
    presets.toggleAB();

    if (savedState (processor) != loaded)
        return "toggling A/B away and back changed the loaded state";

    return checkRoundTrip (loaded);
}

Failure parseParameterText (const std::uint8_t* data, std::size_t size)
{
    static auto* processor = new PelmaraAudioProcessor(); // one for the run; parsing leaves it untouched

    ByteReader reader (data, size);
    // The first byte picks the parameter, the second a display length of 0 to 23, and the rest is
    // the text: 1, 16, "80 Hz" has parameter 1 read 80 Hz and show it with a limit of 16. With two
    // bytes or fewer there is no text.
    auto* parameter     = processor->getParameters()[reader.nextByte() % ID::numParameters];
    const auto maxChars = (int) reader.nextByte() % 24;
    const auto textSize = size > 2 ? size - 2 : 0;
    const auto text     = textFromBytes (data + (size - textSize), textSize);

    const auto value = parameter->getValueForText (text);

    if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        return parameter->getName (64) + " reads \"" + text + "\" as " + juce::String (value);

    // The shown text may be cut short by maxChars, so reading it back has to give a valid value,
    // not the same one.
    const auto shown = parameter->getText (value, maxChars);
    const auto again = parameter->getValueForText (shown);

    if (! std::isfinite (again) || again < 0.0f || again > 1.0f)
        return parameter->getName (64) + " shows " + juce::String (value) + " as \"" + shown
               + "\", which reads back as " + juce::String (again);

    return {};
}

Failure processFuzzedAudio (const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the layout and the next three the rate and block size; then come up to
    // 24 commands, each a byte followed by its own arguments. The loop ends early when the bytes
    // run out.
    ByteReader reader (data, size);
    auto host = std::make_unique<FuzzedHost>();
    host->chooseLayout ((reader.nextByte() & 1) != 0);
    host->prepare (reader);

    auto& processor = host->processor;

    for (int command = 0; command < 24 && ! reader.isExhausted(); ++command)
    {
        switch (reader.nextByte() % 8)
        {
            case 0: host->writeParameter (reader); break;
            case 1: processor.setDeltaMonitoring ((reader.nextByte() & 1) != 0); break;
            case 2:
                processor.setAuditionFocus ((reader.nextByte() & 1) != 0 ? AuditionFocus::LowPass
                                                                         : AuditionFocus::HighPass);
                break;
            case 3: processor.setCurrentProgram ((int) reader.nextByte() % 15 - 1); break;
            case 4: processor.getPresetManager().toggleAB(); break;
            case 5: host->prepare (reader); break;
            default:
            {
                // Commands 6 and 7 both land here. With 512 prepared samples the remainder is 0 to
                // 1536, so empty blocks and blocks up to three times the prepared size are sent,
                // but never more than the buffer holds.
                const auto numSamples = (int) (reader.nextUint16() % (3 * host->preparedBlock + 1));

                if (! host->processBlock (reader, numSamples))
                    return "finite input gave non-finite output (block " + juce::String (command) + ", "
                           + juce::String (numSamples) + " samples)";
                break;
            }
        }
    }

    // Whatever came before, a block of ordinary audio must come out finite: no non-finite value may have
    // stayed in the filter or level-match state.
    ByteReader ordinaryAudio (nullptr, 0);
    // With no bytes to read, the mode is 0 and the samples are zeros, so the input counts as
    // finite and the result rests on the output alone. The size stays within the prepared block.
    if (! host->processBlock (ordinaryAudio, juce::jmin (256, host->preparedBlock)))
        return "ordinary audio came out non-finite after the fuzzed blocks";

    return {};
}

// An empty Failure returns 0, which libFuzzer takes as a normal run. Otherwise the message goes to
// stderr and the abort makes the fuzzer report the input as a crash.
int runOrAbort (Failure (*target) (const std::uint8_t*, std::size_t), const std::uint8_t* data, std::size_t size)
{
    const auto failure = target (data, size);

    if (failure.isEmpty())
        return 0;

    std::fprintf (stderr, "\nFuzz property failed: %s\n", failure.toRawUTF8());
    std::abort();
}
} // namespace Tolvane::Fuzzing
