/*
 * Renders a list of files on several threads and reports each result to a shared progress display.
 * Workers draw job indices from one atomic counter, while the calling thread refreshes the display
 * until the jobs are done or the interrupt flag is set. It then joins the workers before closing
 * the display and counting. RenderProgress is therefore used from several threads at once.
 */
#include "BatchRenderer.h"

#include <sched.h>
#include <thread>

namespace Tolvane::Render
{
namespace
{
constexpr int refreshIntervalMs = 100;

juce::String describeSuccess (const BatchJob& job, const RenderOutcome& outcome)
{
    // A rate of zero would divide by zero, so it reads as 0 seconds.
    const auto seconds = outcome.sampleRate > 0.0 ? (double) outcome.samplesWritten / outcome.sampleRate : 0.0;
    return job.input.getFileName() + " -> " + job.output.getFullPathName() + " (" + juce::String (seconds, 1) + " s)"
           + (outcome.warning.isNotEmpty() ? "\nwarning: " + outcome.warning : juce::String());
}
juce::String describeFailure (const RenderOutcome& outcome)
{
    return "error: " + outcome.message
           + (outcome.failure == RenderFailure::outputExists ? " (--force overwrites it)" : juce::String());
}
} // namespace

int getNumAvailableCores()
{
    // The affinity mask respects limits put on this process, which the hardware count may ignore.
    // That count is the fallback and can be 0, hence the minimum of one.
    cpu_set_t cores;
    CPU_ZERO (&cores);
    if (sched_getaffinity (0, sizeof (cores), &cores) == 0 && CPU_COUNT (&cores) > 0)
        return CPU_COUNT (&cores);

    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

BatchResult renderBatch (const std::vector<BatchJob>& jobs, const RenderSettings& settings, bool overwrite,
                         int numThreads, RenderProgress& progress, const std::atomic<bool>& interrupt)
{
    const auto numJobs = (int) jobs.size();
    std::atomic<int> nextJob { 0 };
    std::atomic<int> succeeded { 0 }, failed { 0 };
    juce::WaitableEvent fileFinished;

    auto work = [&]
    {
        const auto shouldCancel = [&interrupt] { return interrupt.load (std::memory_order_relaxed); };

        // Each fetch_add hands out an index once, so no two workers render the same job.
        for (auto index = nextJob.fetch_add (1); index < numJobs && ! shouldCancel(); index = nextJob.fetch_add (1))
        {
            const auto& job = jobs[(size_t) index];
            RenderOutcome outcome;

            if (job.refusal.isNotEmpty())
                outcome.message = job.refusal;
            else
                outcome = renderFile (
                    job.input, job.output, settings, overwrite,
                    [&progress, index] (double fraction) { progress.setFraction (index, fraction); }, shouldCancel);

            // A cancelled job counts as neither succeeded nor failed.
            if (outcome.failure == RenderFailure::cancelled)
                break;

            (outcome.succeeded ? succeeded : failed).fetch_add (1);
            progress.setFinished (index, outcome.succeeded ? describeSuccess (job, outcome) : describeFailure (outcome));
            fileFinished.signal();
        }
    };

    std::vector<std::thread> workers;
    // Eight threads for three jobs start three workers; zero threads still start one.
    for (int i = 0; i < juce::jlimit (1, juce::jmax (1, numJobs), numThreads); ++i)
        workers.emplace_back (work);

    while (succeeded.load() + failed.load() < numJobs && ! interrupt.load())
    {
        progress.refresh();
        // Wakes early when a file finishes; the timeout keeps progress moving and the interrupt
        // noticed.
        fileFinished.wait (refreshIntervalMs);
    }

    // The workers hold references to this function's locals, so they must end before it returns.
    for (auto& worker : workers)
        worker.join();

    progress.finish();

    BatchResult result;
    result.succeeded   = succeeded.load();
    result.failed      = failed.load();
    // An interrupt that comes after the last job finished does not count as one.
    result.interrupted = interrupt.load() && result.succeeded + result.failed < numJobs;
    return result;
}
} // namespace Tolvane::Render
