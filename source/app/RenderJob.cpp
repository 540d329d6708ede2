/*
 * Runs the file renderer on a low-priority thread and brings its outcome back to the message
 * thread.
 */
#include "RenderJob.h"

namespace Tolvane::App
{
RenderJob::RenderJob (Request requestToRun, std::function<void (const Render::RenderOutcome&)> finishedCallback)
    : juce::Thread ("PELMARA render"),
      request (std::move (requestToRun)),
      onFinished (std::move (finishedCallback))
{
}

RenderJob::~RenderJob()
{
    // The flag lets the renderer stop early, the wait has no time limit, and dropping the pending
    // update keeps onFinished from being called once its owner lets go of the job.
    cancel();
    stopThread (-1);
    cancelPendingUpdate();
}

void RenderJob::start()
{
    // Below the audio device's thread: a render takes what the device leaves.
    startThread (juce::Thread::Priority::low);
}

void RenderJob::run()
{
    outcome = Render::renderFile (
        request.input, request.output, request.settings, request.overwrite,
        [this] (double proportion) { progress = proportion; }, [this] { return cancelled.load() || threadShouldExit(); });

    finished = true;
    triggerAsyncUpdate();
}

void RenderJob::handleAsyncUpdate()
{
    if (onFinished)
        onFinished (outcome);
}
} // namespace Tolvane::App
