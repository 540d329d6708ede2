/*
 * Turns the arguments into a CommandLine in two passes. The first reads them from left to right,
 * sorts them into options and inputs, and checks each value by itself; the second checks the
 * combination, once everything is known. The first problem found ends the parse with a message in
 * error, and the fields filled until then are to be ignored. Presets, states and parameter IDs are
 * only stored as text or paths here, not looked up. resolveOutputFormat is meant for a result that
 * passed, since it relies on the extension check made at the end of the parse.
 */
#include "RenderCommandLine.h"

#include <cmath>
#include <cstdlib>

namespace Tolvane::Render
{
namespace
{
juce::File fileFromArgument (const juce::String& argument)
{
    // getChildFile returns an absolute path as it is, so only relative ones are joined to the
    // working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

/** A whole argument read as a finite number; trailing text makes it no number. */
std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    // strtod stops at the first character it cannot use, so end must reach the terminator: "2.5"
    // passes, "2.5s" does not. It also accepts "inf" and "nan", which isfinite turns away.
    char* end         = nullptr;
    const auto number = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != 0 || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

std::optional<OutputFormat> formatFromName (const juce::String& name)
{
    // Names are compared with getFormatName, ignoring case, so "FLAC" works too. A new format has
    // to join this list to be accepted by --format.
    for (auto format : { OutputFormat::wav24, OutputFormat::wav32f, OutputFormat::flac })
        if (name.equalsIgnoreCase (getFormatName (format)))
            return format;

    return std::nullopt;
}

// Decides whether the parser consumes the next argument. An option missing here would leave its
// value behind to be read as an input file. The match is exact, including case.
bool takesValue (const juce::String& option)
{
    return juce::StringArray { "--preset", "--save-preset", "--state", "--set", "--format",
                               "--tail",   "--jobs",        "-o",      "-d" }
        .contains (option);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine parsed;
    auto& result = parsed.commandLine;
    // Returns a copy of parsed with the message set, so that each check can end the parse in one
    // statement.
    auto fail    = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };
    auto onlyFiles = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        // A lone "-" is an input, namely a file of that name, not standard input. After "--" even
        // "-x.wav" is one.
        if (onlyFiles || ! argument.startsWith ("-") || argument == "-")
        {
            result.inputs.add (fileFromArgument (argument));
            continue;
        }

        if (argument == "--")
        {
            onlyFiles = true;
            continue;
        }

        juce::String value;
        auto hasValue = false;

        // Only the first "=" splits, so "--set=hpf_freq=120 Hz" gives "--set" and "hpf_freq=120
        // Hz". Short options are not split: "-o=a.wav" ends up as an unknown option.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            value    = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        if (takesValue (argument) && ! hasValue)
        {
            if (i + 1 >= arguments.size())
                return fail (argument + " needs a value");

            // The next argument is taken whatever it looks like, and the loop index moves past it.
            // "--tail -5" therefore reads -5, which the range check refuses, and "-o --force"
            // names a file "--force".
            value    = arguments[++i];
            hasValue = true;
        }
        else if (! takesValue (argument) && hasValue)
        {
            return fail (argument + " takes no value");
        }

        // Catches "--preset=" as well as a blank argument. Further down an empty string or path
        // means that the option was not given, so a blank value would otherwise go unnoticed.
        if (hasValue && value.trim().isEmpty())
            return fail (argument + " needs a value");

        // A repeated option overwrites its earlier value; only --set and the inputs accumulate.
        // --state, --preset and --set fill separate fields, so their order relative to each other
        // is not kept.
        if (argument == "--help" || argument == "-h")
            result.help = true;
        else if (argument == "--version")
            result.version = true;
        else if (argument == "--list-presets")
            result.listPresets = true;
        else if (argument == "--list-parameters")
            result.listParameters = true;
        else if (argument == "--force")
            result.force = true;
        else if (argument == "--preset")
            result.preset = value.trim();
        else if (argument == "--save-preset")
            result.savePreset = value.trim();
        else if (argument == "--state")
            result.stateFile = fileFromArgument (value);
        else if (argument == "--set")
        {
            // Only the ID must be present: "=5" is refused, while "hpf_freq=" passes with an empty
            // value. The value may itself contain "=", since both parts split at the first one.
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return fail ("--set takes ID=VALUE, not " + quoted (value));

            result.assignments.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                             value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--format")
        {
            result.format = formatFromName (value.trim());
            if (! result.format.has_value())
                return fail ("--format takes wav24, wav32f or flac, not " + quoted (value));
        }
        else if (argument == "--tail")
        {
            const auto seconds = readNumber (value);
            // Both ends are allowed, and 0 means no tail.
            if (! seconds.has_value() || *seconds < 0.0 || *seconds > 3600.0)
                return fail ("--tail takes seconds from 0 to 3600, not " + quoted (value));

            result.tailSeconds = *seconds;
        }
        else if (argument == "--jobs")
        {
            const auto jobs = readNumber (value);
            // The range is tested before the cast below, so the number fits an int. "4.0" passes
            // as 4 and "2.5" fails. 0 is refused here because in the field it stands for one job
            // per core.
            if (! jobs.has_value() || *jobs < 1.0 || *jobs > 1024.0 || std::floor (*jobs) != *jobs)
                return fail ("--jobs takes a whole number from 1 to 1024, not " + quoted (value));

            result.jobs = (int) *jobs;
        }
        else if (argument == "-o")
            result.outputFile = fileFromArgument (value);
        else if (argument == "-d")
            result.outputDirectory = fileFromArgument (value);
        else
            return fail ("unknown option " + quoted (argument));
    }

    // These requests need no input or output, so they leave before the checks for them. An
    // argument error still comes first: "--help --bogus" fails.
    if (result.help || result.version || result.listPresets || result.listParameters)
        return parsed;

    // The settings options and --force remain allowed, as they shape what is stored. Returning
    // here also skips the demand for inputs below.
    if (result.savePreset.isNotEmpty())
        return result.inputs.isEmpty() && result.outputFile == juce::File() && result.outputDirectory == juce::File()
                   ? parsed
                   : fail ("--save-preset stores the settings and renders nothing: give it no input or output");

    // From here on the command is a render, which needs at least one input and exactly one of -o
    // and -d.
    if (result.outputFile != juce::File() && result.outputDirectory != juce::File())
        return fail ("-o and -d cannot be used together");

    if (result.inputs.isEmpty())
        return fail ("no input files");

    if (result.outputFile == juce::File() && result.outputDirectory == juce::File())
        return fail ("name the output with -o OUTFILE or -d OUTDIR");

    // Several inputs would all be written to the same file.
    if (result.outputFile != juce::File() && result.inputs.size() > 1)
        return fail ("-o names one output file, but " + juce::String (result.inputs.size())
                     + " inputs were given; use -d OUTDIR for several");

    if (result.outputFile != juce::File())
    {
        // The extension includes its dot, and case does not matter, so "MIX.WAV" passes. A name
        // without an extension is refused. With -d there is no name to check.
        const auto extension = result.outputFile.getFileExtension();
        const auto isWav     = extension.equalsIgnoreCase (".wav");
        const auto isFlac    = extension.equalsIgnoreCase (".flac");

        // A name that promises another format would hold WAV data under it.
        if (! isWav && ! isFlac)
            return fail ("the output " + quoted (result.outputFile.getFileName())
                         + " is no format pelmara-render writes; it writes WAV (wav24, wav32f), named .wav, and FLAC, "
                           "named .flac");

        // Either WAV format fits .wav, and only flac fits .flac: "-o a.wav --format flac" fails,
        // "-o a.wav --format wav32f" passes. Without --format the extension decides later.
        if (result.format.has_value()
            && ((isWav && *result.format == OutputFormat::flac) || (isFlac && *result.format != OutputFormat::flac)))
            return fail ("the output " + quoted (result.outputFile.getFileName()) + " does not match --format "
                         + getFormatName (*result.format));
    }

    return parsed;
}

OutputFormat resolveOutputFormat (const CommandLine& commandLine)
{
    if (commandLine.format.has_value())
        return *commandLine.format;

    // An explicit --format has already been matched with the name, so the two cannot disagree
    // here. The test ignores case, as the parser's does.
    if (commandLine.outputFile.hasFileExtension (".flac"))
        return OutputFormat::flac;

    // Reached for a .wav name and for -d, both without --format.
    return OutputFormat::wav24;
}

juce::String getUsage()
{
    // The option names, formats and defaults are written out by hand, so a change to
    // parseCommandLine or resolveOutputFormat has to be repeated here.
    return "Usage: pelmara-render [OPTIONS] (-o OUTFILE | -d OUTDIR) INPUT...\n"
           "Renders audio files through PELMARA at each file's own sample rate.\n"
           "\n"
           "Settings (applied in this order, starting from the defaults):\n"
           "  --state FILE        a saved PELMARA state (binary state block or its XML)\n"
           "  --preset NAME|INDEX a preset, by name (any case) or factory index (see --list-presets); the\n"
           "                      factory presets are looked in first, then the user presets\n"
           "  --set ID=VALUE      one parameter, in its own units: \"hpf_freq=120 Hz\", \"lpf_freq=1k\",\n"
           "                      \"lpf_slope=48 dB/oct\", \"hpf_enabled=on\", \"resonance=0.3\";\n"
           "                      may be repeated (see --list-parameters)\n"
           "\n"
           "Output:\n"
           "  -o OUTFILE          the output file for a single input\n"
           "  -d OUTDIR           a directory for the outputs, named after the inputs (created if missing)\n"
           "  --format FORMAT     wav24 (default), wav32f or flac; with -o, a .flac name means flac\n"
           "  --tail SECONDS      render this much ringing after the end of the input (default 0)\n"
           "  --force             overwrite existing outputs (never an input)\n"
           "\n"
           "Running:\n"
           "  --jobs N            render N files at a time (default: one per core)\n"
           "  --list-presets      print the factory and the user presets and exit\n"
           "  --save-preset NAME  store the settings as a user preset instead of rendering; an existing\n"
           "                      user preset is replaced only with --force, a factory name never\n"
           "  --list-parameters   print the parameters with their ranges and defaults and exit\n"
           "  --help              print this text and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "Inputs: WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo. Progress goes to standard error.\n"
           "Exit status: 0 when every file rendered, 1 when a file failed, 2 for a command line or settings\n"
           "error (nothing is rendered), 130 when interrupted (no partial files are left).\n";
}
} // namespace Tolvane::Render
