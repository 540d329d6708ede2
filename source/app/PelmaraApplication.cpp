#include "AppLookAndFeel.h"
#include "MainWindow.h"
#include "PluginHost.h"
#include "SettingsFileCheck.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace Tolvane::App
{
namespace
{
int signalPipe[2] { -1, -1 };
volatile std::sig_atomic_t quitSignal = 0;
constexpr unsigned int graceSeconds   = 1;

/** Runs in the signal's context: only tells the message thread, through a pipe it watches, and sets an alarm
    that ends the process should the message thread be kept from answering. */
void forwardQuitSignal (int signalNumber)
{
    quitSignal                          = signalNumber;
    const char byte                     = 1;
    [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
    ::alarm (graceSeconds);
}

void endUnanswered (int)
{
    ::_exit (128 + quitSignal);
}
} // namespace

/** The standalone application: the processor on the audio device in a window of its own with a file player
    and Render to File. A file named on the command line opens and plays at start. */
class PelmaraApplication : public juce::JUCEApplication
{
public:
    PelmaraApplication()
    {
        // The folder and name the framework's wrapper uses, so that settings carry over.
        juce::PropertiesFile::Options options;
        options.applicationName     = getApplicationName();
        options.filenameSuffix      = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName          = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Without a display the framework has no screen to place a window on (and would crash doing so).
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "PELMARA: no display to open a window on (DISPLAY is unset or unreachable); "
                         "pelmara-render renders files without one\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        // Every window of its own (file chooser, message boxes, menus) draws in the palette, not in stock colours.
        juce::LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);

        // Before the framework parses it: a file it cannot read would crash every start.
        const auto settingsWereBroken = setAsideUnreadableSettings (properties.getStorageParameters().getDefaultFile());
        auto& settings                = *properties.getUserSettings();
        host                          = std::make_unique<PluginHost> (settings);
        host->startAudio();

        window = std::make_unique<MainWindow> (*host, settings);
        window->setVisible (true);

        watchQuitSignals();

        if (settingsWereBroken)
            tellOfBrokenSettings();

        for (const auto& argument : getCommandLineParameterArray())
            if (argument.isNotEmpty() && ! argument.startsWithChar ('-'))
            {
                window->getContent().openFile (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
                break;
            }
    }

    void shutdown() override
    {
        saveState();
        stopWatchingQuitSignals();
        window.reset();
        host.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override
    {
        // Saved first: the state is safe even if closing the dialogs takes a while.
        saveState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    void tellOfBrokenSettings()
    {
        const auto message = "PELMARA could not read its settings file. It has been kept as "
                             + properties.getStorageParameters().getDefaultFile().getFileName()
                             + ".broken, and PELMARA starts with its default settings.";
        std::cerr << message << std::endl;
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Settings not read", message);
    }

    void saveState()
    {
        auto& settings = *properties.getUserSettings();
        if (host != nullptr)
            host->saveState();
        if (window != nullptr)
            window->saveState();
        settings.saveIfNeeded();
    }

    /** SIGINT and SIGTERM quit as the window's close button does, with the state saved. */
    void watchQuitSignals()
    {
        if (::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (signalPipe[0],
                                                  [] (int fd)
                                                  {
            char drained[16];
            while (::read (fd, drained, sizeof (drained)) > 0)
            {
            }

            ::alarm (0); // the message thread answers: the quit takes the time it needs

            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        struct sigaction action
        {
        };
        action.sa_handler = forwardQuitSignal;
        sigemptyset (&action.sa_mask);
        for (const auto signalNumber : { SIGINT, SIGTERM })
            sigaction (signalNumber, &action, nullptr);

        action.sa_handler = endUnanswered;
        sigaction (SIGALRM, &action, nullptr);
    }

    void stopWatchingQuitSignals()
    {
        if (signalPipe[0] < 0)
            return;

        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        for (const auto signalNumber : { SIGINT, SIGTERM })
            sigaction (signalNumber, &action, nullptr);

        juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
        ::close (signalPipe[0]);
        ::close (signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }

    AppLookAndFeel defaultLookAndFeel;
    juce::ApplicationProperties properties;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<MainWindow> window;
};
} // namespace Tolvane::App

JUCE_CREATE_APPLICATION_DEFINE (Tolvane::App::PelmaraApplication)
