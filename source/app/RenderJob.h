#pragma once

#include "render/FileRenderer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace Tolvane::App
{
/** One Render to File: the file renderer on a thread of its own, so the device keeps playing and the window
    keeps answering. Progress and cancelling work from the message thread; the outcome arrives there too. */
class RenderJob : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Request
    {
        juce::File input, output;
        Render::RenderSettings settings;
        bool overwrite = false;
    };

    /** onFinished is called on the message thread once the render has ended, failed or been cancelled. */
    RenderJob (Request request, std::function<void (const Render::RenderOutcome&)> onFinished);

    /** Cancels a render still running and waits for it. */
    ~RenderJob() override;

    void start();
    void cancel() noexcept { cancelled = true; }

    /** 0 ... 1. */
    double getProgress() const noexcept { return progress.load(); }
    bool isFinished() const noexcept { return finished.load(); }

    const Request& getRequest() const noexcept { return request; }

private:
    void run() override;
    void handleAsyncUpdate() override;

    Request request;
    std::function<void (const Render::RenderOutcome&)> onFinished;
    Render::RenderOutcome outcome;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> cancelled { false }, finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderJob)
};
} // namespace Tolvane::App
