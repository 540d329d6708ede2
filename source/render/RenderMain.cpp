#include "render/RenderTool.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> interruptRequested { false };

constexpr unsigned int graceSeconds = 1;

extern "C" void requestInterrupt (int)
{
    interruptRequested.store (true);

    // The batch stops within a block; should anything keep it waiting, the alarm ends the process regardless.
    ::alarm (graceSeconds);
}

extern "C" void endAfterGrace (int)
{
    static constexpr char message[]     = "pelmara-render: interrupted\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (Tolvane::Render::ExitStatus::interrupted);
}

void installSignalHandlers()
{
    struct sigaction action
    {
    };
    sigemptyset (&action.sa_mask);
    action.sa_handler = requestInterrupt;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    action.sa_handler = endAfterGrace;
    sigaction (SIGALRM, &action, nullptr);

    // Past a file size limit a write then fails with its own error, which the render reports.
    ::signal (SIGXFSZ, SIG_IGN);
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree and its program-change notice run timers, which want a message manager;
    // the initialiser makes one and nothing more: no display is needed or opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    installSignalHandlers();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return Tolvane::Render::runRenderTool (arguments, std::cout, std::cerr, ::isatty (STDERR_FILENO) != 0,
                                           interruptRequested);
}
