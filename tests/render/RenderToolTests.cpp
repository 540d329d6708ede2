/*
 * Runs the command-line renderer on generated audio in temporary folders and checks what it leaves
 * behind: samples, files, exit status and text. Sound is judged against the same input put
 * directly through the processor with a state built by hand, so the option parsing and the
 * rendering are tested together. The value test stops short of rendering and loads the parsed
 * state into a processor to read the parameter back. Most tests are tables of cases walked by one
 * loop, and the case name or text is printed on failure because the loop shares its assertions.
 */
#include "RenderTestSupport.h"

#include "core/ParameterTable.h"
#include "render/RenderState.h"

namespace
{
using namespace Tolvane::Testing;
namespace ID     = Tolvane::ParameterIDs;
namespace Status = Tolvane::Render::ExitStatus;

// Takes juce::String elements so that one braced list can mix literals with paths computed at run
// time. The order is kept, which matters because an option is followed by its value.
juce::StringArray arguments (std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& argument : list)
        result.add (argument);
    return result;
}

//==============================================================================
TEST (RenderTool, OutputIsBitIdenticalToProcessBlockWithTheSameSettings)
{
    // One run of the tool and the state that should give the same sound. The cases are filled by
    // position, so a case that sets a tail must also spell out its channels and rate.
    struct Case
    {
        const char* name;
        juce::StringArray settings;
        juce::MemoryBlock expectedState;
        int channels       = 2;
        double rate        = 48000.0;
        double tailSeconds = 0.0;
    };

    // The folder is shared by all cases, because the table below already holds the full path of
    // the state file. The file therefore has to be written before the loop starts.
    TestFolder folder;
    const auto stateFile = folder.file ("steep.state");
    const auto steep     = stateWith ({ { ID::hpfEnabled, 1.0f },
                                        { ID::hpfFreq, 300.0f },
                                        { ID::hpfSlope, 5.0f },
                                        { ID::resonance, 0.6f },
                                        { ID::oversampling2x, 1.0f } });
    stateFile.replaceWithData (steep.getData(), steep.getSize());

    // Each row pairs the text given to the tool with the plain values it should amount to. For
    // example, "48 dB/oct" is slope 3, "Brickwall" is slope 6 and "Side" is placement 2. The rows
    // that combine a preset or state file with --set check that only the named value changes:
    // after "hpf_freq=2.5k" the frequency is 2500, while slope, resonance and oversampling stay as
    // the state file had them.
    const Case cases[] = {
        { "defaults", {}, {} },
        { "preset by name", arguments ({ "--preset", "Acid Resonant Cut" }), stateWith ({}, 9) },
        { "preset by name in another case", arguments ({ "--preset", "dark lo-fi radio" }), stateWith ({}, 11), 1,
          44100.0 },
        { "preset by index", arguments ({ "--preset", "10" }), stateWith ({}, 10) },
        { "state file", arguments ({ "--state", stateFile.getFullPathName() }), steep },
        { "state file, then a value", arguments ({ "--state", stateFile.getFullPathName(), "--set", "hpf_freq=2.5k" }),
          stateWith ({ { ID::hpfEnabled, 1.0f },
                       { ID::hpfFreq, 2500.0f },
                       { ID::hpfSlope, 5.0f },
                       { ID::resonance, 0.6f },
                       { ID::oversampling2x, 1.0f } }) },
        { "values as text",
          arguments ({ "--set", "hpf_enabled=on", "--set", "hpf_freq=120 Hz", "--set", "lpf_enabled=1", "--set",
                       "lpf_freq=1k", "--set", "lpf_slope=48 dB/oct", "--set", "resonance=0.35", "--set",
                       "levelMatch=on" }),
          stateWith ({ { ID::hpfEnabled, 1.0f },
                       { ID::hpfFreq, 120.0f },
                       { ID::lpfEnabled, 1.0f },
                       { ID::lpfFreq, 1000.0f },
                       { ID::lpfSlope, 3.0f },
                       { ID::resonance, 0.35f },
                       { ID::levelMatch, 1.0f } }) },
        { "placed, without saturation",
          arguments ({ "--set", "hpf_enabled=on", "--set", "hpf_freq=300", "--set", "hpf_placement=Side", "--set",
                       "saturation=off" }),
          stateWith (
              { { ID::hpfEnabled, 1.0f }, { ID::hpfFreq, 300.0f }, { ID::hpfPlacement, 2.0f }, { ID::saturation, 0.0f } }) },
        { "preset, then a value", arguments ({ "--preset", "4", "--set", "lpf_slope=Brickwall" }),
          stateWith ({ { ID::lpfSlope, 6.0f } }, 4) },
        { "tail on a mono file", arguments ({ "--preset", "9", "--tail", "0.5" }), stateWith ({}, 9), 1, 44100.0, 0.5 },
        { "tail on a stereo file", arguments ({ "--preset", "9", "--tail", "0.25" }), stateWith ({}, 9), 2, 48000.0,
          0.25 },
    };

    for (const auto& c : cases)
    {
        // The input has to match the case's channel count, since the same buffer is both written
        // to the file and handed to the direct run.
        const auto input = noise (c.channels, 30000, 11);
        writeAudio (folder.file ("in.wav"), input, c.rate);
        // Every case writes to the same output name. The tool refuses an existing output unless
        // --force is given, so without this deletion the second case would fail.
        folder.file ("out.wav").deleteFile();

        auto args = c.settings;
        // A 32-bit float file stores the rendered samples without rounding them to integers. With
        // wav24 the comparison below could not ask for identical bits.
        args.addArray ({ "--format", "wav32f", "-o", folder.file ("out.wav").getFullPathName(),
                         folder.file ("in.wav").getFullPathName() });
        const auto run = runTool (args);
        // A failed run ends the test here, as there would be no output worth reading in the lines
        // below.
        ASSERT_EQ (run.status, Status::success) << c.name << ": " << run.err;

        // The direct run takes its tail in samples, the tool in seconds. Half a second at 44100 Hz
        // is 22050 samples, and a quarter at 48000 Hz is 12000.
        const auto tail     = (int) std::lround (c.tailSeconds * c.rate);
        const auto rendered = readAudio (folder.file ("out.wav"));
        // Comparing samples alone would not notice a wrong rate in the file header.
        EXPECT_EQ (rendered.sampleRate, c.rate) << c.name;
        // The direct run uses the renderer's own block size constant instead of a number written
        // here, so the test follows if that constant changes.
        EXPECT_TRUE (sameSamples (rendered.samples, processDirectly (input, c.rate, c.expectedState,
                                                                     Tolvane::Render::commandLineBlockSize, tail)))
            << c.name;
    }
}

TEST (RenderTool, SetReadsValuesThroughTheParametersOwnTextConversions)
{
    // The id is kept beside the assignment so that the value is read back from the parameter
    // itself, independently of how the tool parsed the name.
    struct Case
    {
        const char* assignment;
        const char* id;
        float plain;
    };
    // Frequencies are expected in Hz, so "2.5 KHZ" must give 2500, with the unit accepted in any
    // case. For a choice parameter a bare number is the index and not the label's figure:
    // "hpf_slope=0" is the first slope, while "96 db/OCT" is looked up as a label and gives 5.
    const Case cases[] = {
        { "hpf_freq=120 Hz", ID::hpfFreq, 120.0f },    { "hpf_freq=350", ID::hpfFreq, 350.0f },
        { "lpf_freq=1k", ID::lpfFreq, 1000.0f },       { "lpf_freq=2.5 KHZ", ID::lpfFreq, 2500.0f },
        { "lpf_freq=20000", ID::lpfFreq, 20000.0f },   { "lpf_freq=12.0 kHz", ID::lpfFreq, 12000.0f },
        { "lpf_freq=1.5kHz", ID::lpfFreq, 1500.0f },   { "lpf_slope=48 dB/oct", ID::lpfSlope, 3.0f },
        { "lpf_slope=96 db/OCT", ID::lpfSlope, 5.0f }, { "hpf_slope=Brickwall", ID::hpfSlope, 6.0f },
        { "hpf_slope=0", ID::hpfSlope, 0.0f },         { "resonance=0.25", ID::resonance, 0.25f },
        { "lpf_curve=1", ID::lpfCurve, 1.0f },         { "bypass=on", ID::bypass, 1.0f },
        { "hpf_enabled=true", ID::hpfEnabled, 1.0f },  { "oversampling_2x=1", ID::oversampling2x, 1.0f },
        { "levelMatch=off", ID::levelMatch, 0.0f },    { "hpf_placement=side", ID::hpfPlacement, 2.0f },
        { "lpf_placement=4", ID::lpfPlacement, 4.0f }, { "saturation=off", ID::saturation, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The two file names only complete the command line. The test creates neither, because
        // parsing and building the state are expected to work without them.
        const auto parsed = Tolvane::Render::parseCommandLine (
            arguments ({ "--set", c.assignment, "-o", "x.wav", "in.wav" }));
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        const auto made = Tolvane::Render::makeState (parsed.commandLine);
        ASSERT_TRUE (made.error.isEmpty()) << c.assignment << ": " << made.error;

        // A new processor for each case keeps a value set by one case from showing up in the next.
        PelmaraAudioProcessor processor;
        processor.setStateInformation (made.state.getData(), (int) made.state.getSize());
        auto* parameter = processor.getParameterTree().getParameter (c.id);
        // getValue returns the normalised 0 to 1 value, so it is converted back to plain units
        // first. The trip through the range can cost a rounding step, which EXPECT_FLOAT_EQ
        // tolerates.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), c.plain) << c.assignment;
    }
}

// Renders the same six inputs twice, with one job and with four, into separate folders and
// compares the encoded files byte for byte. State shared between jobs, or carried over from one
// file to the next, would show up as a difference.
TEST (RenderTool, ParallelJobsWriteTheSameBytesAsOneJob)
{
    TestFolder folder;
    juce::StringArray inputs;
    for (int i = 0; i < 6; ++i)
    {
        const auto name = "take" + juce::String (i) + ".wav";
        // The files differ on purpose: lengths run from 20000 to 25000 samples, the rate
        // alternates between 48000 and 44100, and the third file is mono. One job therefore has to
        // cope with changes of rate and layout between files.
        writeAudio (folder.file (name), noise (i == 2 ? 1 : 2, 20000 + 1000 * i, i), i % 2 == 0 ? 48000.0 : 44100.0);
        inputs.add (folder.file (name).getFullPathName());
    }

    for (const auto* jobs : { "1", "4" })
    {
        // The job count also names the output folder, "jobs1" or "jobs4", so the second run does
        // not meet the first one's files.
        auto args = arguments ({ "--preset", "Telephone Bandpass", "--set", "oversampling_2x=on", "--format", "flac",
                                 "--tail", "0.1", "--jobs", jobs, "-d",
                                 folder.file (juce::String ("jobs") + jobs).getFullPathName() });
        args.addArray (inputs);
        const auto run = runTool (args);
        ASSERT_EQ (run.status, Status::success) << run.err;
    }

    for (int i = 0; i < 6; ++i)
    {
        const auto name = "take" + juce::String (i) + ".flac";
        juce::MemoryBlock one, four;
        ASSERT_TRUE (folder.file ("jobs1").getChildFile (name).loadFileAsData (one));
        ASSERT_TRUE (folder.file ("jobs4").getChildFile (name).loadFileAsData (four));
        // Two empty files would compare equal, so a minimum size is required before the comparison
        // counts for anything.
        EXPECT_GT (one.getSize(), 1000u);
        EXPECT_TRUE (one == four) << name;
    }
}

//==============================================================================
TEST (RenderTool, EveryErrorHasItsMessageAndStatusAndLeavesNoPartialFile)
{
    // Each message is a fragment that must appear in the error text, so a case can check the
    // important words without fixing the whole wording. The same "@" replacement is applied to the
    // messages as to the arguments.
    struct Case
    {
        const char* name;
        juce::StringArray args; // "@" stands for the test folder
        int status;
        std::vector<const char*> messages;
        juce::StringArray filesAfter; // besides the fixture's own
    };

    // Usage errors are expected before anything is written: the unknown preset case names "@/out"
    // but must not even leave that folder. File errors concern single files, so the good inputs
    // are still rendered, as in "2 of 4 files rendered, 2 failed". When two inputs map to one
    // output, the first keeps it and the second fails. Limits are tested just past the end: preset
    // 12 after 11, slope 7 after 6.
    const Case cases[] = {
        { "unknown preset",
          arguments ({ "--preset", "Nope", "-d", "@/out", "@/a.wav" }),
          Status::usage,
          { "unknown preset \"Nope\"", "11  Dark Lo-Fi Radio", "0  Default" },
          {} },
        { "preset index past the list",
          arguments ({ "--preset", "12", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "unknown preset \"12\"" },
          {} },
        { "unknown parameter",
          arguments ({ "--set", "cutoff=100", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "unknown parameter \"cutoff\"", "hpf_freq", "levelMatch" },
          {} },
        { "frequency below the range",
          arguments ({ "--set", "hpf_freq=10 Hz", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "hpf_freq: 10 Hz is out of range (20 Hz to 20.0 kHz)" },
          {} },
        { "frequency above the range",
          arguments ({ "--set", "lpf_freq=25k", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "lpf_freq: 25k is out of range (20 Hz to 20.0 kHz)" },
          {} },
        { "amount above the range",
          arguments ({ "--set", "resonance=1.5", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "resonance: 1.5 is out of range (0.00 to 1.00)" },
          {} },
        { "slope index past the list",
          arguments ({ "--set", "lpf_slope=7", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "lpf_slope: 7 is out of range (0 to 6" },
          {} },
        { "slope that does not exist",
          arguments ({ "--set", "lpf_slope=60 dB/oct", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "lpf_slope takes one of 12 dB/oct, 24 dB/oct", "not \"60 dB/oct\"" },
          {} },
        { "switch word",
          arguments ({ "--set", "bypass=maybe", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "bypass takes on or off" },
          {} },
        { "no number",
          arguments ({ "--set", "hpf_freq=low", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "hpf_freq takes a number" },
          {} },
        { "frequency in another unit",
          arguments ({ "--set", "hpf_freq=100 dB", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "hpf_freq takes a value in Hz (Hz, kHz, k), not \"100 dB\"" },
          {} },
        { "plain number with a unit",
          arguments ({ "--set", "resonance=0.3 Hz", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "resonance takes a plain number, without a unit, not \"0.3 Hz\"" },
          {} },
        { "state file that is none",
          arguments ({ "--state", "@/a.wav", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "a.wav\" is not a PELMARA state" },
          {} },
        { "missing state file",
          arguments ({ "--state", "@/none.state", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "none.state\": no such file" },
          {} },
        { "unknown option",
          arguments ({ "--frobnicate", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "unknown option \"--frobnicate\"", "--help" },
          {} },
        { "option without its value",
          arguments ({ "-o", "@/x.wav", "@/a.wav", "--preset" }),
          Status::usage,
          { "--preset needs a value" },
          {} },
        { "unknown format",
          arguments ({ "--format", "mp3", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "--format takes wav24, wav32f or flac" },
          {} },
        { "format against the file name",
          arguments ({ "--format", "wav24", "-o", "@/x.flac", "@/a.wav" }),
          Status::usage,
          { "\"x.flac\" does not match --format wav24" },
          {} },
        { "output named for a format it does not write",
          arguments ({ "-o", "@/x.ogg", "@/a.wav" }),
          Status::usage,
          { "\"x.ogg\" is no format pelmara-render writes", ".wav", ".flac" },
          {} },
        { "output without an extension",
          arguments ({ "-o", "@/x", "@/a.wav" }),
          Status::usage,
          { "\"x\" is no format pelmara-render writes" },
          {} },
        { "negative tail",
          arguments ({ "--tail", "-1", "-o", "@/x.wav", "@/a.wav" }),
          Status::usage,
          { "--tail takes seconds" },
          {} },
        { "no output named",
          arguments ({ "@/a.wav" }),
          Status::usage,
          { "name the output with -o OUTFILE or -d OUTDIR" },
          {} },
        { "one output for two inputs",
          arguments ({ "-o", "@/x.wav", "@/a.wav", "@/b.wav" }),
          Status::usage,
          { "-o names one output file, but 2 inputs were given" },
          {} },
        { "no inputs", arguments ({ "-d", "@/out" }), Status::usage, { "no input files" }, {} },
        { "unreadable inputs among good ones",
          arguments ({ "-d", "@/out", "@/a.wav", "@/gone.wav", "@/notes.wav", "@/b.wav" }),
          Status::fileFailed,
          { "cannot read \"@/gone.wav\": no such file", "cannot read \"@/notes.wav\": not an audio file",
            "2 of 4 files rendered, 2 failed" },
          { "out", "out/a.wav", "out/b.wav" } },
        { "existing output",
          arguments ({ "-o", "@/kept.wav", "@/a.wav" }),
          Status::fileFailed,
          { "\"@/kept.wav\" already exists (--force overwrites it)" },
          {} },
        { "existing output with --force",
          arguments ({ "--force", "-o", "@/kept.wav", "@/a.wav" }),
          Status::success,
          { "1 file rendered" },
          {} },
        { "input as output, even with --force",
          arguments ({ "--force", "-o", "@/a.wav", "@/a.wav" }),
          Status::fileFailed,
          { "\"@/a.wav\" is the input file; it is never overwritten" },
          {} },
        { "input as output through -d",
          arguments ({ "--force", "-d", "@", "@/a.wav" }),
          Status::fileFailed,
          { "is the input file" },
          {} },
        { "two inputs onto one output",
          arguments ({ "-d", "@/out", "@/a.wav", "@/sub/a.wav" }),
          Status::fileFailed,
          { "\"@/out/a.wav\" is already the output of \"@/a.wav\"" },
          { "out", "out/a.wav" } },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own folder, because the complete list of files is compared afterwards
        // and leftovers from another case would break it.
        TestFolder folder;
        const auto root = folder.get().getFullPathName();
        writeAudio (folder.file ("a.wav"), noise (2, 3000, 1), 48000.0);
        writeAudio (folder.file ("b.wav"), noise (2, 3000, 2), 48000.0);
        folder.file ("sub").createDirectory();
        // It has the same file name as the first input but lies in another folder, so with -d both
        // map to the same output.
        writeAudio (folder.file ("sub/a.wav"), noise (2, 3000, 3), 48000.0);
        // This has an audio file's name but no audio in it, which separates "not an audio file"
        // from "no such file".
        folder.file ("notes.wav").replaceWithText ("just text");
        folder.file ("kept.wav").replaceWithText ("keep me");
        // Read before the run, so that the cases naming the input as output can be checked for an
        // untouched input.
        const auto inputBytes = folder.file ("a.wav").loadFileAsString();

        juce::StringArray args;
        // The folder's path is only known now, so the placeholder is filled in here. A lone "@"
        // becomes the folder itself, which is how the -d case aims at its own input.
        for (const auto& argument : c.args)
            args.add (argument.replace ("@", root));
        const auto run = runTool (args);

        EXPECT_EQ (run.status, c.status) << c.name << "\n" << run.err;
        for (const auto* message : c.messages)
            EXPECT_NE (run.err.find (juce::String (message).replace ("@", root).toStdString()), std::string::npos)
                << c.name << ": no \"" << message << "\" in\n"
                << run.err;

        // Every file is where it should be, complete; nothing half-written or temporary anywhere.
        juce::StringArray expected { "a.wav", "b.wav", "kept.wav", "notes.wav", "sub", "sub/a.wav" };
        expected.addArray (c.filesAfter);
        // Both lists are sorted the same way, because the order in which a directory search
        // returns entries is not something to rely on. Comparing whole lists catches an extra
        // temporary file as well as a missing output.
        expected.sort (false);
        juce::StringArray found;
        for (const auto& entry : folder.get().findChildFiles (juce::File::findFilesAndDirectories, true))
            found.add (entry.getRelativePathFrom (folder.get()));
        found.sort (false);
        EXPECT_EQ (found, expected) << c.name;

        EXPECT_EQ (folder.file ("a.wav").loadFileAsString(), inputBytes) << c.name;
        // The successful case uses --force to overwrite this file, so its old text is only
        // required where the run was meant to fail.
        if (c.status != Status::success)
        {
            EXPECT_EQ (folder.file ("kept.wav").loadFileAsString(), "keep me") << c.name;
        }
        for (const auto& name : c.filesAfter)
        {
            // The list also names the folder "out", which cannot be read as audio.
            if (name.endsWith (".wav"))
            {
                // The fixture inputs are 3000 samples long and no case that lists outputs asks for
                // a tail, so any other length means a file that was cut short or padded.
                EXPECT_EQ (readAudio (folder.file (name)).samples.getNumSamples(), 3000) << c.name << ": " << name;
            }
        }
    }
}

TEST (RenderTool, ProgressIsOneLinePerFileOrALiveBarOnATerminal)
{
    TestFolder folder;
    juce::StringArray inputs;
    for (const auto* name : { "one.wav", "two.wav", "three.wav" })
    {
        writeAudio (folder.file (name), noise (2, 5000, 4), 48000.0);
        inputs.add (folder.file (name).getFullPathName());
    }

    // Each mode writes to its own folder, since the second run would otherwise be refused over the
    // first run's outputs.
    for (const auto terminal : { false, true })
    {
        auto args = arguments ({ "-d", folder.file (terminal ? "bar" : "lines").getFullPathName() });
        args.addArray (inputs);
        const auto run = runTool (args, terminal);
        ASSERT_EQ (run.status, Status::success) << run.err;
        // Progress belongs on the error stream, which leaves standard output empty even on a
        // terminal.
        EXPECT_TRUE (run.out.empty());

        // Counters and file names are searched for separately, so the test does not depend on
        // which file finishes first.
        for (const auto* expected : { "[1/3] ", "[2/3] ", "[3/3] ", "one.wav -> ", "two.wav -> ", "three.wav -> " })
            EXPECT_NE (run.err.find (expected), std::string::npos) << expected << " in\n" << run.err;

        // Comparing with the flag tests both directions: the carriage return that redraws the bar
        // must be there on a terminal and must be absent from plain lines, where it would clutter
        // a log.
        EXPECT_EQ (run.err.find ('\r') != std::string::npos, terminal);
        EXPECT_EQ (run.err.find ("100%  3/3 files") != std::string::npos, terminal);
    }
}

TEST (RenderTool, ListsPresetsParametersAndUsageOnStandardOutput)
{
    struct Case
    {
        const char* option;
        std::vector<const char*> lines;
    };
    // The column padding and line ends are part of the expected text, so a change in column width
    // or in a parameter's name, default or range has to be repeated here. The version line is
    // joined from adjacent string literals at compile time and follows the plugin's version by
    // itself.
    const Case cases[] = {
        { "--list-presets", { "   0  Default\n", "   9  Acid Resonant Cut\n", "  11  Dark Lo-Fi Radio\n" } },
        { "--list-parameters",
          { "hpf_freq         HPF Frequency    80 Hz      20 Hz to 20.0 kHz\n",
            "lpf_slope        LPF Slope        24 dB/oct  12 dB/oct, 24 dB/oct, 36 dB/oct, 48 dB/oct, 72 dB/oct, 96 "
            "dB/oct, Brickwall\n",
            "resonance        Resonance        0.00       0.00 to 1.00\n",
            "levelMatch       Level Match      Off        Off, On\n" } },
        { "--help", { "Usage: pelmara-render [OPTIONS] (-o OUTFILE | -d OUTDIR) INPUT...\n", "--tail SECONDS" } },
        { "--version", { "pelmara-render " JucePlugin_VersionString "\n" } },
    };

    for (const auto& c : cases)
    {
        // The option stands alone, so these listings must work without an input or an output being
        // named.
        const auto run = runTool (arguments ({ c.option }));
        EXPECT_EQ (run.status, Status::success) << c.option;
        // An empty error stream shows that the listing went to standard output alone, where it can
        // be piped.
        EXPECT_TRUE (run.err.empty()) << c.option;
        for (const auto* line : c.lines)
            EXPECT_NE (run.out.find (line), std::string::npos) << c.option << ": no \"" << line << "\" in\n" << run.out;
    }
}
} // namespace
