#include "RenderTool.h"

#include "BatchRenderer.h"
#include "RenderCommandLine.h"
#include "RenderState.h"

#include <map>

namespace Tolvane::Render
{
namespace
{
constexpr const char* programName = "pelmara-render";

int reportUsageError (std::ostream& err, const juce::String& message)
{
    err << programName << ": " << message.toStdString() << "\n"
        << "Try \"" << programName << " --help\".\n";
    return ExitStatus::usage;
}

/** Pairs every input with its output; a second input that would write the same output is refused. */
std::vector<BatchJob> planJobs (const CommandLine& commandLine, OutputFormat format)
{
    std::vector<BatchJob> jobs;
    std::map<juce::String, juce::File> claimedBy;

    for (const auto& input : commandLine.inputs)
    {
        BatchJob job;
        job.input  = input;
        job.output = commandLine.outputFile != juce::File()
                         ? commandLine.outputFile
                         : commandLine.outputDirectory.getChildFile (input.getFileNameWithoutExtension()
                                                                     + getFileExtension (format));

        const auto [claim, isNew] = claimedBy.emplace (job.output.getFullPathName(), input);
        if (! isNew)
            job.refusal = "\"" + job.output.getFullPathName() + "\" is already the output of \""
                          + claim->second.getFullPathName() + "\"; " + input.getFileName() + " is not rendered";

        jobs.push_back (job);
    }

    return jobs;
}
} // namespace

int runRenderTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal,
                   const std::atomic<bool>& interrupt)
{
    const auto parsed = parseCommandLine (arguments);
    if (parsed.error.isNotEmpty())
        return reportUsageError (err, parsed.error);

    const auto& commandLine = parsed.commandLine;

    if (commandLine.help)
    {
        out << getUsage().toStdString();
        return ExitStatus::success;
    }

    if (commandLine.version)
    {
        out << programName << " " << JucePlugin_VersionString << "\n";
        return ExitStatus::success;
    }

    if (commandLine.listPresets || commandLine.listParameters)
    {
        if (commandLine.listPresets)
            out << listPresets().toStdString();
        if (commandLine.listPresets && commandLine.listParameters)
            out << "\n";
        if (commandLine.listParameters)
            out << listParameters().toStdString();
        return ExitStatus::success;
    }

    auto state = makeState (commandLine);
    if (state.error.isNotEmpty())
        return reportUsageError (err, state.error);

    if (commandLine.outputDirectory != juce::File() && ! commandLine.outputDirectory.isDirectory())
    {
        if (const auto created = commandLine.outputDirectory.createDirectory(); created.failed())
        {
            err << programName << ": cannot create the output directory \""
                << commandLine.outputDirectory.getFullPathName().toStdString()
                << "\": " << created.getErrorMessage().trim().toLowerCase().toStdString() << "\n";
            return ExitStatus::fileFailed;
        }
    }

    RenderSettings settings;
    settings.state       = std::move (state.state);
    settings.format      = resolveOutputFormat (commandLine);
    settings.tailSeconds = commandLine.tailSeconds;
    settings.blockSize   = commandLineBlockSize;

    const auto jobs       = planJobs (commandLine, settings.format);
    const auto numThreads = commandLine.jobs > 0 ? commandLine.jobs : getNumAvailableCores();

    RenderProgress progress (err, errIsTerminal, (int) jobs.size());
    const auto result = renderBatch (jobs, settings, commandLine.force, numThreads, progress, interrupt);
    const auto total  = (int) jobs.size();

    if (result.interrupted)
    {
        err << programName << ": interrupted; " << result.succeeded << " of " << total
            << " files rendered, no partial file left\n";
        return ExitStatus::interrupted;
    }

    if (result.failed > 0)
    {
        err << programName << ": " << result.succeeded << " of " << total << " files rendered, " << result.failed
            << " failed\n";
        return ExitStatus::fileFailed;
    }

    err << programName << ": " << total << (total == 1 ? " file" : " files") << " rendered\n";
    return ExitStatus::success;
}
} // namespace Tolvane::Render
