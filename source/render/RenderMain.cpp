/*
 * Starts the command line renderer: sets up JUCE, installs the signal handlers, and hands the
 * arguments, without the program name, to runRenderTool, whose result becomes the exit status.
 * SIGINT and SIGTERM only set interruptRequested, so the actual stopping is left to the code that
 * reads it.
 */
#include "render/RenderTool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> interruptRequested { false };

extern "C" void requestInterrupt (int)
{
    // A signal handler may do very little; setting a lock-free atomic is allowed, while writing to
    // a stream or allocating is not.
    interruptRequested.store (true);
}

void installInterruptHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = requestInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree wants a message manager to exist; no display is needed or opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    installInterruptHandlers();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return Tolvane::Render::runRenderTool (arguments, std::cout, std::cerr, ::isatty (STDERR_FILENO) != 0,
                                           interruptRequested);
}
