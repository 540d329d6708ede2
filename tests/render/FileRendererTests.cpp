/*
 * Generates small audio files in a test folder, renders them through renderFile, and checks the
 * samples, headers, failure codes and folder contents that result. Expected samples come from two
 * places: the filter's analytical response for sine tones, and processDirectly, which takes the
 * same state and audio but does not go through renderFile. Most tests use the render wrapper, and
 * floatSettings asks for 32-bit float so that samples compare without quantisation. Overwriting is
 * off by default, so a test that renders to one path repeatedly must delete the output first or
 * pass overwrite.
 */
#include "RenderTestSupport.h"

#include "core/ParameterTable.h"
#include "dsp/FilterEngine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace
{
using namespace Tolvane::Testing;
using Tolvane::FilterEngine;
using Tolvane::FilterParams;
using Tolvane::Render::OutputFormat;
using Tolvane::Render::RenderFailure;
using Tolvane::Render::RenderSettings;
namespace ID = Tolvane::ParameterIDs;

Tolvane::Render::RenderOutcome render (const juce::File& input, const juce::File& output,
                                       const RenderSettings& settings = {}, bool overwrite = false,
                                       std::function<bool()> shouldCancel = {})
{
    // The empty braces are the progress callback, which these tests do without. The progress test
    // calls renderFile itself for that reason.
    return Tolvane::Render::renderFile (input, output, settings, overwrite, {}, shouldCancel);
}

// Takes the state by value and moves it into the settings, so a caller can pass a temporary
// without a second copy. Float output matters to the exact comparisons: a 24-bit file could differ
// from the processor's output by a rounding step.
RenderSettings floatSettings (juce::MemoryBlock state)
{
    RenderSettings settings;
    settings.state  = std::move (state);
    settings.format = OutputFormat::wav32f;
    return settings;
}

/** Amplitude of one frequency over samples [start, end), by correlation with a sine and a cosine. */
double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, double rate, double frequency)
{
    // The two sums catch the tone whatever its phase: a filter shifts the phase, which moves
    // energy from the sine sum to the cosine sum but leaves the root of their squares unchanged.
    double in = 0.0, quadrature = 0.0;
    const auto* samples = buffer.getReadPointer (channel);
    const auto count    = buffer.getNumSamples() - start;
    for (int i = start; i < buffer.getNumSamples(); ++i)
    {
        // The phase counts from sample 0 of the buffer rather than from start. That is harmless,
        // because a constant phase offset does not change the combined magnitude.
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
        in += (double) samples[i] * std::sin (phase);
        quadrature += (double) samples[i] * std::cos (phase);
    }
    // A sine of amplitude A correlated with itself over n samples sums to about A * n / 2, hence
    // the factor 2 / n. For A = 0.001 over 36000 samples the sum is 18, and 2 * 18 / 36000 gives
    // 0.001 back. This holds closely when the range spans many cycles, as it does here.
    return 2.0 * std::sqrt (in * in + quadrature * quadrature) / count;
}

//==============================================================================
TEST (FileRenderer, RenderedSinesAreAttenuatedAsTheAnalyticalResponsePredicts)
{
    struct Case
    {
        double rate;
        bool highPass;
        float cutoff;
        int slope;
        float resonance;
    };
    // The cases vary sample rate, filter type, slope and resonance together, so an error that
    // shows at one rate or in one of the two filters is not hidden by the others.
    const Case cases[] = {
        { 48000.0, false, 1000.0f, Tolvane::Slope48, 0.0f },
        { 44100.0, true, 500.0f, Tolvane::Slope24, 0.4f },
        { 96000.0, false, 3000.0f, Tolvane::Slope96, 0.2f },
    };

    TestFolder folder;
    for (const auto& c : cases)
    {
        // These parameters feed the prediction, while the state below feeds the renderer. Both
        // must describe the same filter, so a setting added to one has to be added to the other;
        // whatever is not set stays at its default on each side.
        FilterParams params;
        (c.highPass ? params.hpfEnabled : params.lpfEnabled) = true;
        (c.highPass ? params.hpfFreq : params.lpfFreq)       = c.cutoff;
        (c.highPass ? params.hpfSlope : params.lpfSlope)     = (Tolvane::FilterSlope) c.slope;
        params.resonance                                     = c.resonance;

        // The state carries the plain values: hertz for the frequency and the slope's enumerator
        // as a float.
        const auto state = c.highPass ? stateWith ({ { ID::hpfEnabled, 1.0f },
                                                     { ID::hpfFreq, c.cutoff },
                                                     { ID::hpfSlope, (float) c.slope },
                                                     { ID::resonance, c.resonance } })
                                      : stateWith ({ { ID::lpfEnabled, 1.0f },
                                                     { ID::lpfFreq, c.cutoff },
                                                     { ID::lpfSlope, (float) c.slope },
                                                     { ID::resonance, c.resonance } });

        // Ratios of the cutoff from two octaves below to two octaves above, closer together around
        // the cutoff where the response bends. For the 1000 Hz case the tones run from 250 Hz to
        // 4000 Hz.
        for (const auto ratio : { 0.25, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0 })
        {
            const auto frequency = (double) c.cutoff * ratio;
            const auto predicted = 20.0
                                   * std::log10 ((double) FilterEngine::calculateAnalyticalMagnitude (params,
                                                                                                      (float) frequency,
                                                                                                      c.rate));
            // At the input level used below, a tone cut by 60 dB has an amplitude of one
            // millionth. Tones predicted to fall under that are not rendered, so a steep slope is
            // measured on fewer tones than a gentle one.
            if (predicted < -60.0)
                continue;

            // A low level keeps the saturation linear; the first quarter second holds the filter's settling.
            constexpr float level = 1.0e-3f;
            // The same two names serve each tone. The wrapper renders with overwrite off, so the
            // output of the previous tone has to go before the next render or it would be refused.
            const auto input      = folder.file ("tone.wav");
            const auto output     = folder.file ("tone-out.wav");
            output.deleteFile();
            writeAudio (input, sine (2, (int) c.rate, c.rate, frequency, level), c.rate);
            ASSERT_TRUE (render (input, output, floatSettings (state)).succeeded);

            const auto rendered = readAudio (output);
            ASSERT_EQ (rendered.sampleRate, c.rate);
            for (int channel = 0; channel < 2; ++channel)
            {
                // Dividing by the input level turns the measured amplitude into a gain, which can
                // be compared with the predicted response in decibels.
                const auto measured = 20.0
                                      * std::log10 (
                                          amplitudeAt (rendered.samples, channel, (int) c.rate / 4, c.rate, frequency)
                                          / (double) level);
                // 0.05 dB is a deviation of about 0.6 percent in amplitude. The check runs per
                // channel, so a channel that was left unfiltered would show.
                EXPECT_NEAR (measured, predicted, 0.05) << c.rate << " Hz rate, tone at " << frequency << " Hz";
            }
        }
    }
}

TEST (FileRenderer, WritesEachFormatAtTheInputsRateAndLength)
{
    // Describes one output format by what a reader reports about the file, so that the test does
    // not rely on the renderer's own account of what it wrote.
    struct Case
    {
        OutputFormat format;
        const char* formatName;
        int bits;
        bool isFloat;
        float tolerance; // against the processor's float output
    };
    // 8388608 is 2 to the power 23, so the integer formats may miss the float reference by one
    // 24-bit step and no more. The float WAV must match it exactly.
    const Case cases[] = {
        { OutputFormat::wav32f, "WAV", 32, true, 0.0f },
        { OutputFormat::wav24, "WAV", 24, false, 1.0f / 8388608.0f },
        { OutputFormat::flac, "FLAC", 24, false, 1.0f / 8388608.0f },
    };

    TestFolder folder;
    const auto rate  = 44100.0;
    // 20000 is not a multiple of 512: 39 full blocks cover 19968 samples and 32 are left. A
    // renderer that padded or dropped the last partial block would fail the length check.
    const auto input = noise (2, 20000, 7);
    writeAudio (folder.file ("in.wav"), input, rate);
    const auto state     = stateWith ({}, 9);
    // One reference serves the three formats, because the processing happens before the samples
    // are converted for the file.
    const auto reference = processDirectly (input, rate, state, 512);

    for (const auto& c : cases)
    {
        RenderSettings settings;
        settings.state    = state;
        settings.format   = c.format;
        // The format's name is part of the file name because two of the formats share the WAV
        // container and overwriting is off.
        const auto output = folder.file ("out-" + Tolvane::Render::getFormatName (c.format)
                                         + Tolvane::Render::getFileExtension (c.format));
        ASSERT_TRUE (render (folder.file ("in.wav"), output, settings).succeeded);

        const auto rendered = readAudio (output);
        EXPECT_TRUE (rendered.formatName.contains (c.formatName)) << rendered.formatName;
        EXPECT_EQ (rendered.bitsPerSample, c.bits);
        EXPECT_EQ (rendered.isFloat, c.isFloat);
        EXPECT_EQ (rendered.sampleRate, rate);
        // The length and channel count are asserted rather than expected, because the loop below
        // indexes both buffers with the input's dimensions.
        ASSERT_EQ (rendered.samples.getNumSamples(), input.getNumSamples());
        ASSERT_EQ (rendered.samples.getNumChannels(), 2);

        auto largestError = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                largestError = std::max (largestError, std::abs (rendered.samples.getSample (channel, i)
                                                                 - reference.getSample (channel, i)));
        EXPECT_LE (largestError, c.tolerance) << Tolvane::Render::getFormatName (c.format);
    }
}

TEST (FileRenderer, FloatWavCarriesTheExtensibleFormatChunkReadersExpect)
{
    // A float format chunk without its extension makes readers such as sox warn about the header.
    struct Case
    {
        int channels;
        juce::uint32 channelMask;
    };
    // The mask names the speakers: 0x4 is front centre for mono, and 0x3 is front left plus front
    // right for stereo.
    const Case cases[] = { { 1, 0x4 }, { 2, 0x3 } };

    TestFolder folder;
    for (const auto& c : cases)
    {
        const auto numSamples = 3000;
        writeAudio (folder.file ("in.wav"), noise (c.channels, numSamples, 3), 48000.0);
        const auto output = folder.file ("out-" + juce::String (c.channels) + ".wav");
        ASSERT_TRUE (render (folder.file ("in.wav"), output, floatSettings (stateWith ({}, 1))).succeeded);

        juce::MemoryBlock file;
        ASSERT_TRUE (output.loadFileAsData (file));
        const auto* bytes = static_cast<const char*> (file.getData());
        // Assembles a little-endian number from its highest byte down. The bytes 28 00 00 00 in
        // hex give 0x28, or 40, and the two bytes fe ff give 0xfffe. The result has 32 bits, so
        // size must not exceed 4.
        const auto little = [bytes] (int offset, int size)
        {
            juce::uint32 value = 0;
            for (int i = size; --i >= 0;)
                value = (value << 8) | (juce::uint8) bytes[offset + i];
            return value;
        };
        const auto id                        = [bytes] (int offset) { return std::string (bytes + offset, 4); };
        const juce::uint8 floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

        SCOPED_TRACE (c.channels);
        // The last check reads bytes 100 to 103, so a shorter file has to end the test here before
        // the lambdas read past the block.
        ASSERT_GE (file.getSize(), 104u);
        EXPECT_EQ (id (0) + id (8), "RIFFWAVE");
        // A RIFF size leaves out the container ID and the size field itself, which take 8 bytes.
        EXPECT_EQ (little (4, 4), file.getSize() - 8);
        // The container header ends at byte 12, so 36 bytes lie between it and the format chunk.
        // The test does not look at them, but it pins the offset: a writer that lays the header
        // out differently breaks the checks that follow.
        EXPECT_EQ (id (48), "fmt ");
        // 40 is the plain 16-byte format, 2 bytes for the extension's size and the 22-byte
        // extension. The body starts at byte 56 and so ends at 96, where the data chunk is
        // expected.
        EXPECT_EQ (little (52, 4), 40u);
        // The tag of the extensible format. The actual encoding then stands in the sub-format
        // compared below.
        EXPECT_EQ (little (56, 2), 0xfffeu);
        EXPECT_EQ (little (58, 2), (juce::uint32) c.channels);
        EXPECT_EQ (little (60, 4), 48000u);
        EXPECT_EQ (little (70, 2), 32u);
        EXPECT_EQ (little (72, 2), 22u); // the extension's size
        EXPECT_EQ (little (74, 2), 32u); // valid bits
        EXPECT_EQ (little (76, 4), c.channelMask);
        EXPECT_EQ (std::memcmp (bytes + 80, floatSubFormat, 16), 0);
        EXPECT_EQ (id (96), "data");
        // Four bytes per float sample: 12000 for the mono file and 24000 for the stereo one.
        EXPECT_EQ (little (100, 4), (juce::uint32) (numSamples * c.channels * 4));
    }
}

TEST (FileRenderer, ReadsEachInputFormatAndProcessesWhatItDecodes)
{
    struct Case
    {
        FileKind kind;
        const char* name;
        int channels;
        double rate;
    };
    // The rows cover mono and stereo, four sample rates and four containers. The last one is a
    // FLAC file without an extension, so the reader has to be chosen from the contents.
    const Case cases[] = {
        { FileKind::wav24, "in.wav", 2, 48000.0 }, { FileKind::aiff, "in.aiff", 2, 44100.0 },
        { FileKind::flac, "in.flac", 1, 96000.0 }, { FileKind::ogg, "in.ogg", 2, 48000.0 },
        { FileKind::flac, "take", 2, 22050.0 }, // no extension to go by
    };

    TestFolder folder;
    const auto state = stateWith ({ { ID::hpfEnabled, 1.0f }, { ID::hpfFreq, 300.0f }, { ID::resonance, 0.5f } });

    for (const auto& c : cases)
    {
        const auto input = folder.file (c.name);
        writeAudio (input, noise (c.channels, 12345, 3), c.rate, c.kind);
        // The expected output is computed from what the input file decodes to, not from the
        // generated noise: 24-bit storage rounds the samples and Ogg is lossy, so the noise itself
        // would not match.
        const auto decoded = readAudio (input);

        const auto output  = folder.file (juce::String ("out-") + c.name + ".wav");
        const auto outcome = render (input, output, floatSettings (state));
        ASSERT_TRUE (outcome.succeeded) << outcome.message;

        const auto rendered = readAudio (output);
        EXPECT_EQ (rendered.sampleRate, c.rate) << c.name;
        EXPECT_EQ (rendered.samples.getNumChannels(), c.channels) << c.name;
        EXPECT_TRUE (sameSamples (rendered.samples, processDirectly (decoded.samples, c.rate, state, 512))) << c.name;
    }
}

TEST (FileRenderer, WithBypassOnTheOutputIsTheInputFromItsFirstSample)
{
    TestFolder folder;
    const auto input = noise (2, 30000, 11);
    writeAudio (folder.file ("in.wav"), input, 48000.0);
    // The high-pass filter and the level match are on as well, so the test also shows that bypass
    // overrides them. A fade from filtered to dry at the start would already change the first
    // samples.
    const auto state = stateWith (
        { { ID::hpfEnabled, 1.0f }, { ID::hpfFreq, 1000.0f }, { ID::levelMatch, 1.0f }, { ID::bypass, 1.0f } });

    ASSERT_TRUE (render (folder.file ("in.wav"), folder.file ("out.wav"), floatSettings (state)).succeeded);
    EXPECT_TRUE (sameSamples (readAudio (folder.file ("out.wav")).samples, input));
}

TEST (FileRenderer, ProgressRisesToOneOnTheCallingThread)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 48000, 1), 48000.0);

    std::vector<double> reports;
    const auto caller  = std::this_thread::get_id();
    // The flag is set inside the callback and checked after the render; once set it stays set, so
    // one report from another thread is enough to fail the test.
    auto otherThread   = false;
    const auto outcome = Tolvane::Render::renderFile (folder.file ("in.wav"), folder.file ("out.wav"), {}, false,
                                                      [&] (double fraction)
                                                      {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        reports.push_back (fraction);
    },
                                                      {});
    ASSERT_TRUE (outcome.succeeded);
    // Three reports mean at least one between the start and the end. The assertion also keeps
    // front and back from being called on an empty vector.
    ASSERT_GE (reports.size(), 3u);
    EXPECT_FALSE (otherThread);
    // is_sorted accepts equal neighbours, so a repeated fraction passes and a falling one does
    // not.
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));
    EXPECT_EQ (reports.front(), 0.0);
    EXPECT_EQ (reports.back(), 1.0);
}

TEST (FileRenderer, ACancelledRenderLeavesNoFile)
{
    // The callback returns false this many times and then true. With 93, the 94th poll cancels;
    // 48000 samples make 93 full blocks and one of 384 samples, so the test relies on at least one
    // poll per block.
    for (const auto pollsBeforeCancel : { 0, 5, 93 }) // at the start, early, at the last block
    {
        TestFolder folder;
        writeAudio (folder.file ("in.wav"), noise (2, 48000, 1), 48000.0); // 94 blocks of 512
        auto polls         = 0;
        const auto outcome = render (folder.file ("in.wav"), folder.file ("out.wav"), {}, false,
                                     [&] { return polls++ >= pollsBeforeCancel; });

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.failure, RenderFailure::cancelled);
        // The input alone may remain, which rules out a partial file as well as a finished output.
        EXPECT_EQ (folder.names(), juce::StringArray ("in.wav")) << pollsBeforeCancel;
    }
}

TEST (FileRenderer, RefusesWhatItCannotDoAndLeavesTheFolderAsItWas)
{
    // prepare fills the folder, input and output are names inside it, and message is a fragment
    // that the outcome's text must contain.
    struct Case
    {
        const char* name;
        std::function<void (const TestFolder&)> prepare;
        const char* input;
        const char* output;
        bool overwrite;
        RenderFailure failure;
        const char* message;
    };

    const auto goodInput = [] (const TestFolder& f) { writeAudio (f.file ("in.wav"), noise (2, 4096, 2), 48000.0); };
    // The cases that pass overwrite do so to get past the check for an existing output, so that
    // the refusal comes from the deeper reason: the output is the input, links to it, or is a
    // folder.
    const Case cases[] = {
        { "missing input", goodInput, "nothing.wav", "out.wav", false, RenderFailure::inputUnreadable, "nothing.wav\": no such file" },
        { "folder as input", [] (const TestFolder& f) { f.file ("sub").createDirectory(); }, "sub", "out.wav", false, RenderFailure::inputUnreadable, "is a directory" },
        { "not audio", [] (const TestFolder& f) { f.file ("notes.wav").replaceWithText ("RIFF? no, just text\n"); }, "notes.wav", "out.wav", false, RenderFailure::inputUnreadable, "not an audio file" },
        { "three channels", [] (const TestFolder& f) { writeAudio (f.file ("in.wav"), noise (3, 4096, 2), 48000.0); }, "in.wav", "out.wav", false, RenderFailure::inputUnreadable, "3 channels" },
        { "output exists", [&] (const TestFolder& f) { goodInput (f); f.file ("out.wav").replaceWithText ("keep"); }, "in.wav", "out.wav", false, RenderFailure::outputExists, "already exists" },
        { "output is the input", goodInput, "in.wav", "in.wav", true, RenderFailure::outputIsInput, "is the input file" },
        { "output links to the input", [&] (const TestFolder& f) { goodInput (f); f.file ("in.wav").createSymbolicLink (f.file ("link.wav"), false); }, "in.wav", "link.wav", true, RenderFailure::outputIsInput, "is the input file" },
        { "output folder missing", goodInput, "in.wav", "no/such/folder/out.wav", false, RenderFailure::outputUnwritable, "cannot write" },
        { "output is a folder", [&] (const TestFolder& f) { goodInput (f); f.file ("sub").createDirectory(); }, "in.wav", "sub", true, RenderFailure::outputUnwritable, "is a directory" },
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        c.prepare (folder);
        const auto before = folder.names();
        // Keeps the contents of an output that exists before the render, which a refusal must not
        // touch. Cases without such a file leave this empty and skip the comparison at the end.
        const auto kept   = folder.file (c.output).existsAsFile() ? folder.file (c.output).loadFileAsString()
                                                                  : juce::String();

        const auto outcome = render (folder.file (c.input), folder.file (c.output), {}, c.overwrite);

        EXPECT_FALSE (outcome.succeeded) << c.name;
        EXPECT_EQ (outcome.failure, c.failure) << c.name;
        EXPECT_TRUE (outcome.message.contains (c.message)) << c.name << ": " << outcome.message;
        EXPECT_EQ (folder.names(), before) << c.name;
        if (kept.isNotEmpty())
        {
            EXPECT_EQ (folder.file (c.output).loadFileAsString(), kept) << c.name;
        }
    }
}

TEST (FileRenderer, RefusesSettingsItCannotUse)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 4096, 2), 48000.0);

    // Each of the three settings breaks one field and leaves the others at their defaults, so the
    // failure can be traced to that field. The 11 bytes of the state are the text without its
    // terminator.
    RenderSettings badState;
    badState.state.append ("not a state", 11);
    RenderSettings badTail;
    badTail.tailSeconds = -1.0;
    RenderSettings badBlock;
    badBlock.blockSize = 0;

    for (const auto* settings : { &badState, &badTail, &badBlock })
    {
        const auto outcome = render (folder.file ("in.wav"), folder.file ("out.wav"), *settings);
        EXPECT_EQ (outcome.failure, RenderFailure::invalidSettings) << outcome.message;
        EXPECT_EQ (folder.names(), juce::StringArray ("in.wav"));
    }
}

TEST (FileRenderer, OverwritesAnExistingOutputOnlyWhenAllowed)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 4096, 2), 48000.0);
    // The old contents are not audio, so reading 4096 samples from this path afterwards proves
    // that the file was replaced and not kept.
    folder.file ("out.wav").replaceWithText ("old");

    ASSERT_TRUE (render (folder.file ("in.wav"), folder.file ("out.wav"), {}, true).succeeded);
    EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(), 4096);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
}
} // namespace

namespace
{
TEST (FileRenderer, InLinearPhaseTheOutputLinesUpWithTheInputAndHasItsLength)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> settings;
        double tailSeconds;
    };
    const Case cases[] = {
        { "filtered", { { ID::hpfEnabled, 1.0f }, { ID::lpfEnabled, 1.0f }, { ID::hpfSlope, 3.0f } }, 0.0 },
        { "filtered, with a tail", { { ID::hpfEnabled, 1.0f }, { ID::lpfEnabled, 1.0f } }, 0.25 },
        { "bypassed", { { ID::hpfEnabled, 1.0f }, { ID::bypass, 1.0f } }, 0.0 },
    };

    constexpr double rate = 48000.0;
    const auto input      = noise (2, 30000, 5);
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), input, rate);

    for (const auto& c : cases)
    {
        // An initializer list cannot grow, so its pairs are copied to a vector before the phase
        // mode is added to them.
        auto values = std::vector<std::pair<const char*, float>> (c.settings);
        values.push_back ({ ID::phaseMode, 1.0f });
        juce::MemoryBlock state;
        {
            // The state comes from a real processor, as a host would save it.
            // setValueNotifyingHost takes a value from 0 to 1, so each plain value goes through
            // the parameter's own conversion first. The scope ends the processor before the render
            // starts.
            PelmaraAudioProcessor processor;
            for (const auto& [id, value] : values)
                processor.getParameterTree().getParameter (id)->setValueNotifyingHost (
                    processor.getParameterTree().getParameter (id)->convertTo0to1 (value));
            processor.getStateInformation (state);
        }

        auto settings        = floatSettings (state);
        settings.tailSeconds = c.tailSeconds;
        const auto out       = folder.file (juce::String ("out ") + c.name + ".wav");
        ASSERT_TRUE (render (folder.file ("in.wav"), out, settings).succeeded) << c.name;
        const auto rendered = readAudio (out).samples;

        // The plug-in's own output, its latency later.
        const auto tail    = (int) std::lround (c.tailSeconds * rate);
        const auto latency = Tolvane::LinearPhaseSizes::forSampleRate (rate).latency();
        // The direct run is not compensated, so it needs the latency as extra samples at its end.
        // Rendered sample i is compared with direct sample i + latency, and without the extra the
        // last ones would lie past the buffer. A 0.25 s tail adds 12000 samples to both.
        const auto direct  = processDirectly (input, rate, state, settings.blockSize, tail + latency);

        ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples() + tail) << c.name;
        // The assertion inside the loop stops at the first sample that differs, instead of
        // reporting thousands of them after one misalignment.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (channel, i), direct.getSample (channel, i + latency))
                    << c.name << ", sample " << i;
    }
}
} // namespace
