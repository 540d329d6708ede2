/*
 * Takes one run of the command-line renderer from its arguments to an exit status. The stages run
 * in a fixed order, and many can end the run early: parse, print help or listings, build the
 * processor state, save a preset, create the output folder, plan the jobs, render. Planning pairs
 * inputs with outputs and marks clashes as refusals inside the jobs, so one clash does not stop
 * the other files. Requested text such as help and listings goes to out, while errors, progress
 * and summaries go to err.
 */
#include "RenderTool.h"

#include "BatchRenderer.h"
#include "FileKinds.h"
#include "RenderCommandLine.h"
#include "RenderState.h"

#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace Tolvane::Render
{
namespace
{
constexpr const char* programName = "pelmara-render";

// Returns the status as well as printing, so a caller can end the run with one return statement.
// State and preset refusals come through here too, and the message may span several lines, as the
// one for an unknown preset does.
int reportUsageError (std::ostream& err, const juce::String& message)
{
    err << programName << ": " << message.toStdString() << "\n"
        << "Try \"" << programName << " --help\".\n";
    return ExitStatus::usage;
}

// Inode numbers are unique only within one device, so both fields are needed to tell files apart.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode  = 0;

    // Orders by device first and by inode within a device, as the map's key needs: (1, 9) comes
    // before (2, 3), which comes before (2, 7).
    bool operator<(const FileIdentity& other) const noexcept
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link and its target yield the same identity, as do two
    // hard links. Failure gives no identity; that is the normal result for an output that does not
    // exist yet.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    return FileIdentity { status.st_dev, status.st_ino };
}

/** Every input of the batch by device and inode, so that no output can overwrite one under another name. */
std::map<FileIdentity, juce::File> identifyInputs (const CommandLine& commandLine)
{
    std::map<FileIdentity, juce::File> inputs;
    // An input that cannot be examined is left out of the map. When two inputs are the same file,
    // emplace keeps the first.
    for (const auto& input : commandLine.inputs)
        if (const auto identity = identityOf (input))
            inputs.emplace (*identity, input);
    return inputs;
}

/** Pairs every input with its output; an output that is an input of the batch, or that a second input would
    write too, is refused before anything renders. */
std::vector<BatchJob> planJobs (const CommandLine& commandLine, OutputFormat format)
{
    std::vector<BatchJob> jobs;
    // Maps an output path to the first input that claimed it. Paths serve as keys here because an
    // output not yet written has no inode to compare.
    std::map<juce::String, juce::File> claimedBy;
    const auto inputs = identifyInputs (commandLine);

    for (const auto& input : commandLine.inputs)
    {
        BatchJob job;
        job.input  = input;
        // Only the input's base name reaches the output folder, so a/kick.wav and b/kick.aif both
        // become kick plus the format's extension, and the second is refused below.
        job.output = commandLine.outputFile != juce::File()
                         ? commandLine.outputFile
                         : commandLine.outputDirectory.getChildFile (input.getFileNameWithoutExtension()
                                                                     + getFileExtension (format));

        // emplace leaves an earlier claim untouched: isNew is then false and claim points at the
        // input that came first, which the refusal names.
        const auto [claim, isNew] = claimedBy.emplace (job.output.getFullPathName(), input);
        const auto outputIdentity = identityOf (job.output);
        const auto isAnInput      = outputIdentity.has_value() && inputs.count (*outputIdentity) > 0;

        // isAnInput is tested first because at() throws for an absent key. The path comparison
        // limits this refusal to outputs that belong to another input, and it takes precedence
        // over a duplicate claim.
        if (isAnInput && inputs.at (*outputIdentity) != input)
            job.refusal = "\"" + job.output.getFullPathName() + "\" is an input of this batch (\""
                          + inputs.at (*outputIdentity).getFullPathName() + "\"); it is never overwritten, so "
                          + input.getFileName() + " is not rendered";
        else if (! isNew)
            job.refusal = "\"" + job.output.getFullPathName() + "\" is already the output of \""
                          + claim->second.getFullPathName() + "\"; " + input.getFileName() + " is not rendered";

        // A refused job is kept, so there is one job per input and the totals in the summary
        // include it.
        jobs.push_back (job);
    }

    return jobs;
}
/** Creates a folder and its missing parents; one that another process creates meanwhile is no failure. */
juce::Result createDirectories (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    // Parents are made first, from the top down: with only /a present, /a/b/c creates /a/b and
    // then /a/b/c. The root is its own parent, which ends the recursion.
    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (const auto created = createDirectories (parent); created.failed())
            return created;

    // The folder may have appeared since the check above, so EEXIST counts as success if a
    // directory is there now. The process's umask narrows the 0777 mode.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory()))
        return juce::Result::ok();

    return juce::Result::fail (errno == EEXIST ? juce::String ("it exists and is not a directory")
                                               : describeError (errno));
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

    // Both listings can be asked for in one run. Preset files that cannot be read are reported on
    // err, but the status stays success.
    if (commandLine.listPresets || commandLine.listParameters)
    {
        if (commandLine.listPresets)
        {
            juce::StringArray problems;
            out << listPresets (&problems).toStdString();
            for (const auto& problem : problems)
                err << programName << ": " << problem.toStdString() << "\n";
        }
        if (commandLine.listPresets && commandLine.listParameters)
            out << "\n";
        if (commandLine.listParameters)
            out << listParameters().toStdString();
        return ExitStatus::success;
    }

    // Built before anything is written, so a bad preset name or value ends the run with no folder
    // created.
    auto state = makeState (commandLine);
    if (state.error.isNotEmpty())
        return reportUsageError (err, state.error);

    // Saving a preset ends the run, so no input is rendered. The force flag that permits replacing
    // a preset here is the one passed to the batch further down.
    if (commandLine.savePreset.isNotEmpty())
    {
        if (const auto refusal = saveUserPreset (commandLine.savePreset, state.state, commandLine.force);
            refusal.isNotEmpty())
            return reportUsageError (err, "cannot save the preset: " + refusal);

        err << programName << ": saved the user preset \"" << commandLine.savePreset.toStdString() << "\"\n";
        return ExitStatus::success;
    }

    if (commandLine.outputDirectory != juce::File())
    {
        if (const auto created = createDirectories (commandLine.outputDirectory); created.failed())
        {
            err << programName << ": cannot create the output directory \""
                << commandLine.outputDirectory.getFullPathName().toStdString()
                << "\": " << created.getErrorMessage().toStdString() << "\n";
            return ExitStatus::fileFailed;
        }
    }

    RenderSettings settings;
    // The state is moved out, so state.state must not be read after this.
    settings.state       = std::move (state.state);
    settings.format      = resolveOutputFormat (commandLine);
    settings.tailSeconds = commandLine.tailSeconds;
    settings.blockSize   = commandLineBlockSize;

    // Needs the resolved format, which decides the extension of outputs named after their inputs.
    const auto jobs       = planJobs (commandLine, settings.format);
    const auto numThreads = commandLine.jobs > 0 ? commandLine.jobs : getNumAvailableCores();

    RenderProgress progress (err, errIsTerminal, (int) jobs.size());
    const auto result = renderBatch (jobs, settings, commandLine.force, numThreads, progress, interrupt);
    const auto total  = (int) jobs.size();

    // Tested before failures, so an interrupted run returns the interrupted status even if some
    // files had already failed.
    if (result.interrupted)
    {
        err << programName << ": interrupted; " << result.succeeded << " of " << total
            << " files rendered, no partial file left\n";
        return ExitStatus::interrupted;
    }

    // One failure is enough for this status: with three jobs and one failure, the summary reads 2
    // of 3 files rendered, 1 failed.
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
