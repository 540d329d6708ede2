#pragma once

#include "FileRenderer.h"
#include "RenderProgress.h"

#include <atomic>
#include <vector>

namespace Tolvane::Render
{
/** One file of a batch: what to render into what, or why it is refused before it starts. */
struct BatchJob
{
    juce::File input;
    juce::File output;
    juce::String refusal; // non-empty: not rendered, reported as failed with this message
};

/** How a batch went. */
struct BatchResult
{
    int succeeded    = 0;
    int failed       = 0;
    bool interrupted = false;
};

/** Renders the jobs with the same settings on numThreads worker threads, each file through its own processor,
    and reports to progress from the calling thread until all are done. Raising interrupt cancels the renders
    under way (they leave no file) and starts no more. */
BatchResult renderBatch (const std::vector<BatchJob>& jobs, const RenderSettings& settings, bool overwrite,
                         int numThreads, RenderProgress& progress, const std::atomic<bool>& interrupt);

/** The number of cores this process may run on. */
int getNumAvailableCores();
} // namespace Tolvane::Render
