#include "ChildProcess.h"
#include "HostExpectations.h"
#include "JackProbe.h"
#include "X11Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Tolvane::StandaloneTesting::JackProbe;
using Tolvane::StandaloneTesting::Process;
using Tolvane::StandaloneTesting::X11Session;

constexpr int startTimeoutMs = 20000;
constexpr int quitTimeoutMs  = 15000;

/** A stereo 32-bit float WAV of a sine, written without the code under test. */
void writeSineWav (const juce::File& file, double sampleRate, double seconds, double frequency, float amplitude)
{
    const auto frames = (juce::uint32) (sampleRate * seconds);
    juce::MemoryOutputStream out;
    const auto dataBytes = frames * 2u * 4u;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36u + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (2);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * 8);
    out.writeShort (8);
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (juce::uint32 i = 0; i < frames; ++i)
    {
        const auto value = amplitude
                           * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        out.writeFloat (value);
        out.writeFloat (value);
    }
    file.replaceWithData (out.getData(), out.getDataSize());
}

/** The built application, started with a home folder of its own on the display xvfb-run provides. */
class StandaloneApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x11.isOpen()) << "no X display: run under xvfb-run";
        ASSERT_TRUE (home.createDirectory());

        for (const auto* name : { "HOME", "JACK_DEFAULT_SERVER", "ALSA_CONFIG_PATH" })
            if (const auto* value = std::getenv (name))
                savedEnvironment[name] = value;

        // The application keeps its settings under ~/.config; a fresh home makes every run a first start.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        const auto stillRunning = app.isRunning();
        app.stop();

        if (HasFailure())
            std::cerr << "application "
                      << (stillRunning ? "still running" : "ended with " + std::to_string (app.getExitCode()))
                      << "; its output:\n"
                      << outputFile().loadFileAsString() << "\n";

        for (const auto* name : { "HOME", "JACK_DEFAULT_SERVER", "ALSA_CONFIG_PATH" })
        {
            if (savedEnvironment.count (name) != 0)
                setenv (name, savedEnvironment[name].c_str(), 1);
            else
                unsetenv (name);
        }
        home.deleteRecursively();
    }

    juce::File settingsFile() const { return home.getChildFile (".config/PELMARA.settings"); }
    juce::File outputFile() const { return home.getChildFile ("app-output.txt"); }

    /** Starts the application and waits for its window; returns 0 when it never shows. */
    unsigned long start (const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> commandLine { PELMARA_STANDALONE };
        commandLine.insert (commandLine.end(), arguments.begin(), arguments.end());
        if (! app.start (commandLine, outputFile().getFullPathName().toStdString()))
            return 0;

        // The first window the application maps can be a short-lived one that the framework replaces while the
        // main window takes its size; on a loaded machine a lookup can land in between. Only a window of at
        // least the editor's smallest size counts as the main window, looked up afresh each time.
        unsigned long lastSeen = 0;
        for (auto waited = 0; waited < startTimeoutMs; waited += 100)
        {
            if (const auto window = x11.findViewableWindow ("PELMARA", app.getProcessId()); window != 0)
            {
                int width = 0, height = 0;
                x11.getSize (window, width, height);
                if (width >= 800 && height >= 450)
                    return window;

                lastSeen = window;
            }

            if (! app.isRunning())
                return 0;

            juce::Thread::sleep (100);
        }

        return lastSeen;
    }

    /** Lets the editor paint, then closes the window the way a user does; true when the application ends
        cleanly. Like a user, it asks again when nothing happens: on a bare X server a synthetic request now and
        then sits unread in the client's queue until the next event arrives. */
    bool quit (unsigned long window)
    {
        waitForPaintedEditor (window);
        for (auto waited = 0; waited < quitTimeoutMs; waited += 2000)
        {
            const auto current = x11.findViewableWindow ("PELMARA", app.getProcessId());
            if (! x11.requestClose (current != 0 ? current : window))
                return false;

            if (app.waitForExit (2000))
                return app.getExitCode() == 0;
        }

        return false;
    }

    /** Waits until the editor has painted below the window's middle (a slow machine takes a while at first). */
    int waitForPaintedEditor (unsigned long window)
    {
        auto colours = x11.countDistinctColoursInLowerHalf (window);
        for (int waited = 0; waited < 10000 && colours <= 100; waited += 250)
        {
            juce::Thread::sleep (250);
            colours = x11.countDistinctColoursInLowerHalf (window);
        }
        return colours;
    }

    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "PELMARA";
        options.filenameSuffix  = ".settings";
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

    /** The plug-in state the application saved, as the processor's XML. */
    std::unique_ptr<juce::XmlElement> savedPluginState() const
    {
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (openSettings()->getValue ("filterState")))
            return {};

        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    void writePluginState (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);

        auto settings = openSettings();
        settings->setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    /** A state with the probe's high-pass filter on and everything else at its default. */
    void writeProbeFilterState() const
    {
        using namespace Tolvane::HostTesting;

        juce::XmlElement state ("Parameters");
        const std::pair<const char*, double> probeFilter[] = { { "hpf_enabled", 1.0 },
                                                               { "hpf_freq", probeCutoff },
                                                               { "hpf_slope", probeSlopeIndex } };
        for (const auto& [id, value] : probeFilter)
        {
            auto* param = state.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        writePluginState (state);
    }

    void writeSetting (const char* key, const juce::var& value) const
    {
        auto settings = openSettings();
        settings->setValue (key, value);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    /** Points ALSA at a configuration of the test's own: it then sees exactly the devices that names. */
    void useAlsaConfiguration (const juce::String& text) const
    {
        const auto config = home.getChildFile ("alsa.conf");
        ASSERT_TRUE (config.replaceWithText (text));
        setenv ("ALSA_CONFIG_PATH", config.getFullPathName().toRawUTF8(), 1);
    }

    static double valueOf (const juce::XmlElement& state, const char* id)
    {
        if (auto* param = state.getChildByAttribute ("id", id))
            return param->getDoubleAttribute ("value", -1.0);

        return -1.0;
    }

    X11Session x11;
    juce::File home { juce::File::createTempFile ("pelmara-home") };
    std::map<std::string, std::string> savedEnvironment;
    Process app;
};

/** The application where no JACK server answers; by default ALSA lists no device at all either. */
class StandaloneAppWithoutJack : public StandaloneApp
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        if (HasFatalFailure())
            return;

        // An empty configuration leaves ALSA without a single PCM, "default" included.
        useAlsaConfiguration ({});
        setenv ("JACK_DEFAULT_SERVER", ("pelmara-absent-" + std::to_string (getpid())).c_str(), 1);
    }
};

// ALSA's "null" plug-in: a device that opens and runs on any machine, sound card or not.
const char* const alsaNullDefault = "pcm.!default { type null }\n";

/** The application on a JACK server of its own with the dummy driver. */
class StandaloneAppOnJack : public StandaloneApp
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        if (HasFatalFailure())
            return;

        if (juce::String (PELMARA_JACKD).isEmpty())
            GTEST_SKIP() << "no jackd";

        // A server name of its own keeps the test off any JACK server the machine already runs.
        serverName = "pelmara-test-" + std::to_string (getpid()) + "-" + std::to_string (juce::Time::currentTimeMillis());
        setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
        sharedMemoryBefore = jackSharedMemory();
        ASSERT_TRUE (server.start ({ PELMARA_JACKD, "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000",
                                     "-p", "512" },
                                   home.getChildFile ("jackd-output.txt").getFullPathName().toStdString()));

        for (int attempt = 0; attempt < 50 && (probe == nullptr || ! probe->isOpen()); ++attempt)
        {
            juce::Thread::sleep (100);
            probe = std::make_unique<JackProbe> (probeSineFrequency, Tolvane::HostTesting::probeAmplitude, 3);
        }

        // jackd is installed here, so a server that does not come up is a fault, not a reason to skip.
        ASSERT_TRUE (probe->isOpen()) << "jackd -d dummy did not start:\n"
                                      << home.getChildFile ("jackd-output.txt").loadFileAsString();
    }

    void TearDown() override
    {
        app.stop();
        probe.reset();

        // Stopped as a service manager stops it, so that it removes its sockets, semaphores and segments.
        if (server.isRunning())
        {
            server.signal (SIGTERM);
            EXPECT_TRUE (server.waitForExit (10000)) << "jackd did not end on SIGTERM";
        }

        // The server's socket and the semaphores of its clients carry its name. Its shared-memory segments do
        // not, so they count only on a machine where no other JACK server's socket was there to own them.
        const auto after       = jackSharedMemory();
        const auto othersAlone = serverSockets (sharedMemoryBefore).isEmpty() && serverSockets (after).isEmpty();
        juce::StringArray leftOver;
        for (const auto& entry : after)
            if (entry.contains (juce::String (serverName)) || (othersAlone && ! sharedMemoryBefore.contains (entry)))
                leftOver.add (entry);
        EXPECT_TRUE (leftOver.isEmpty()) << "left in /dev/shm: " << leftOver.joinIntoString (" ");

        StandaloneApp::TearDown();
    }

    /** The level the probe records, recorded again while xruns (a busy machine) spoil every stretch of it. */
    double recordCleanGainDb()
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (attempt > 0)
                probe->recordAgain();

            if (! probe->waitUntilRecorded (10000))
                break;

            if (const auto gain = probe->recordedGainDb(); ! std::isnan (gain))
                return gain;
        }

        ADD_FAILURE() << "no recording free of xruns (" << probe->getXrunsWhileRecording() << " in the last)";
        return std::numeric_limits<double>::quiet_NaN();
    }

    /** JACK's entries in /dev/shm: the server's socket and semaphores and the clients' segments. */
    static juce::StringArray jackSharedMemory()
    {
        juce::StringArray names;
        for (const auto& entry : juce::File ("/dev/shm").findChildFiles (juce::File::findFilesAndDirectories, false))
            if (entry.getFileName().startsWith ("jack") && entry.getFileName() != "jack-shm-registry")
                names.add (entry.getFileName());
        return names;
    }

    /** The sockets of JACK servers other than the test's own among /dev/shm's entries. */
    juce::StringArray serverSockets (const juce::StringArray& entries) const
    {
        juce::StringArray sockets;
        for (const auto& entry : entries)
            if (entry.startsWith ("jack_") && ! entry.startsWith ("jack_sem.") && ! entry.startsWith ("jack_db")
                && ! entry.contains (juce::String (serverName)))
                sockets.add (entry);
        return sockets;
    }

    /** Settings that open the JACK device at the server's rate with the input live. */
    void writeJackDeviceSettings() const
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        setup.setAttribute ("audioDeviceRate", 48000);
        setup.setAttribute ("audioDeviceBufferSize", 512);

        auto settings = openSettings();
        settings->setValue ("audioSetup", &setup);
        settings->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    float probeSineFrequency = Tolvane::HostTesting::probeFrequency;
    std::string serverName;
    juce::StringArray sharedMemoryBefore;
    Process server;
    std::unique_ptr<JackProbe> probe;
};

class StandaloneAppFileOnJack : public StandaloneAppOnJack
{
protected:
    void SetUp() override
    {
        // The probe feeds a tone the high-pass lets through: if it reached the processor next to the file,
        // the recorded level would be near 0 dB instead of the file's attenuated one.
        probeSineFrequency = 5000.0f;
        StandaloneAppOnJack::SetUp();
    }
};

TEST_F (StandaloneApp, ShowsTheEditorQuitsOnRequestAndWritesItsSettings)
{
    const auto window = start();
    ASSERT_NE (window, 0ul) << "no viewable window named PELMARA";

    // The editor's smallest size is 800 x 450, with the transport bar below it.
    int width = 0, height = 0;
    x11.getSize (window, width, height);
    EXPECT_GE (width, 800);
    EXPECT_GE (height, 450);
    EXPECT_GT (waitForPaintedEditor (window), 100);

    ASSERT_TRUE (quit (window)) << "did not end cleanly within " << quitTimeoutMs << " ms";

    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto state = savedPluginState();
    ASSERT_NE (state, nullptr) << "no plug-in state in " << settingsFile().getFullPathName();
    EXPECT_EQ (state->getTagName(), "Parameters");
    EXPECT_DOUBLE_EQ (valueOf (*state, "hpf_freq"), 80.0);
    EXPECT_DOUBLE_EQ (valueOf (*state, "lpf_freq"), 12000.0);
}

TEST_F (StandaloneApp, RestoresTheLastPluginStateOnTheNextStart)
{
    const auto firstWindow = start();
    ASSERT_NE (firstWindow, 0ul);
    ASSERT_TRUE (quit (firstWindow));

    auto state = savedPluginState();
    ASSERT_NE (state, nullptr);

    const std::pair<const char*, double> changes[] = {
        { "hpf_enabled", 1.0 }, { "hpf_freq", 1234.0 }, { "lpf_slope", 6.0 }, { "resonance", 0.42 }, { "levelMatch", 1.0 }
    };
    for (const auto& [id, value] : changes)
        state->getChildByAttribute ("id", id)->setAttribute ("value", value);
    writePluginState (*state);

    // The application saves its processor's state at quit: what it saves now is what it restored.
    const auto secondWindow = start();
    ASSERT_NE (secondWindow, 0ul);
    ASSERT_TRUE (quit (secondWindow));

    const auto restored = savedPluginState();
    ASSERT_NE (restored, nullptr);
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (valueOf (*restored, id), value, 1.0e-6) << id;
}

TEST_F (StandaloneApp, SavesItsStateWhenStoppedBySigintOrSigterm)
{
    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
        settingsFile().deleteFile();

        const auto window = start();
        ASSERT_NE (window, 0ul);
        ASSERT_GT (waitForPaintedEditor (window), 100);
        ASSERT_TRUE (app.signal (signalNumber));
        ASSERT_TRUE (app.waitForExit (quitTimeoutMs));
        EXPECT_EQ (app.getExitCode(), 0);

        // Nothing writes the settings before the quit: what is there was saved on the signal.
        const auto state = savedPluginState();
        ASSERT_NE (state, nullptr) << "no plug-in state saved";
        EXPECT_DOUBLE_EQ (valueOf (*state, "hpf_freq"), 80.0);
        EXPECT_TRUE (openSettings()->containsKey ("windowState"));
    }
}

TEST_F (StandaloneApp, SetsAnUnreadableSettingsFileAsideSaysSoAndStartsWithDefaults)
{
    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        deep += "<VALUE>";

    const std::pair<const char*, std::string> cases[] = {
        { "nested 50,000 deep", deep },
        { "not XML", "this is not what the application writes" },
        { "another root", "<SETTINGS><VALUE name=\"transportLoop\" val=\"1\"/></SETTINGS>" },
    };

    for (const auto& [name, contents] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
        settingsFile().replaceWithData (contents.data(), contents.size());
        const auto broken = settingsFile().withFileExtension (".settings.broken");
        broken.deleteFile();

        const auto window = start();
        ASSERT_NE (window, 0ul) << "no window";
        ASSERT_TRUE (quit (window));

        // The broken file is kept, the defaults were used and saved, and the user was told once.
        juce::MemoryBlock kept;
        ASSERT_TRUE (broken.loadFileAsData (kept));
        EXPECT_EQ (kept.toString().toStdString(), contents);
        const auto state = savedPluginState();
        ASSERT_NE (state, nullptr);
        EXPECT_DOUBLE_EQ (valueOf (*state, "hpf_freq"), 80.0);
        const auto output = outputFile().loadFileAsString();
        EXPECT_EQ (output.indexOf ("could not read its settings file"),
                   output.lastIndexOf ("could not read its settings file"));
        EXPECT_TRUE (output.contains ("kept as PELMARA.settings.broken")) << output;
    }
}

TEST_F (StandaloneApp, AFifoNamedOnTheCommandLineIsRefusedWithoutWaiting)
{
    const auto fifo = home.getChildFile ("stream.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    const auto window = start ({ fifo.getFullPathName().toStdString() });
    ASSERT_NE (window, 0ul) << "no window: the application waits on the FIFO";
    EXPECT_GT (waitForPaintedEditor (window), 100);

    // Its message thread answers: a signal ends it as a quit does.
    ASSERT_TRUE (app.signal (SIGTERM));
    ASSERT_TRUE (app.waitForExit (quitTimeoutMs));
    EXPECT_EQ (app.getExitCode(), 0);
}

TEST_F (StandaloneApp, RemembersItsWindowSizeLoopSettingAndLastFolder)
{
    const auto folder = home.getChildFile ("music");
    ASSERT_TRUE (folder.createDirectory());
    const auto song = folder.getChildFile ("tone.wav");
    writeSineWav (song, 44100.0, 1.0, 440.0, 0.1f);
    writeSetting ("transportLoop", true);

    // A size the user left it at last time (x, y, width, height), restored and then saved again at quit.
    writeSetting ("windowState", "100 80 1200 757");

    const auto window = start ({ song.getFullPathName().toStdString() });
    ASSERT_NE (window, 0ul);
    // The window maps before it takes its place and size.
    int width = 0, height = 0;
    for (int waited = 0; waited < 5000 && width != 1200; waited += 50)
    {
        x11.getSize (window, width, height);
        juce::Thread::sleep (50);
    }
    EXPECT_EQ (width, 1200);
    EXPECT_GT (height, 1200 * 9 / 16);
    EXPECT_LT (height, 1200 * 9 / 16 + 150);
    ASSERT_TRUE (quit (window));

    auto settings = openSettings();
    EXPECT_TRUE (settings->getBoolValue ("transportLoop", false));
    EXPECT_EQ (juce::File (settings->getValue ("lastFolder")), folder);
    EXPECT_TRUE (settings->getValue ("windowState").contains ("1200 ")) << settings->getValue ("windowState");
}

TEST_F (StandaloneAppWithoutJack, OpensAlsasDefaultElseTheFirstOutputThatOpens)
{
    struct Case
    {
        const char* name;
        const char* configuration;
        const char* expectedOutput;
    };
    const Case cases[] = {
        { "default opens", alsaNullDefault, "Default ALSA Output" },
        { "default and other outputs open",
          "pcm.!default { type null }\n"
          "pcm.first { type null hint { show on description \"First Output\" } }\n"
          "pcm.spare { type null hint { show on description \"Spare Output\" } }\n",
          "Default ALSA Output" },
        { "default and the first listed fail",
          "pcm.!default { type hw card 99 }\n"
          "pcm.absent { type hw card 98 hint { show on description \"Absent Card\" } }\n"
          "pcm.spare { type null hint { show on description \"Spare Output\" } }\n",
          "Spare Output" },
    };

    for (const auto& [name, configuration, expectedOutput] : cases)
    {
        SCOPED_TRACE (name);
        settingsFile().deleteFile();
        useAlsaConfiguration (configuration);

        const auto window = start();
        ASSERT_NE (window, 0ul);
        ASSERT_TRUE (quit (window));
        EXPECT_EQ (outputFile().loadFileAsString(), juce::String());

        // The device it opened by itself is the one it remembers.
        const auto setup = openSettings()->getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr) << "no device opened";
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), expectedOutput);
    }
}

TEST_F (StandaloneAppWithoutJack, ShowsItsWindowQuietlyAndRunsOnWithoutAnyDevice)
{
    const auto window = start();
    ASSERT_NE (window, 0ul) << "no window without audio devices";
    EXPECT_GT (waitForPaintedEditor (window), 100);
    juce::Thread::sleep (500);
    EXPECT_TRUE (app.isRunning());
    ASSERT_TRUE (quit (window));

    // Neither libjack's connection errors nor anything else on the terminal.
    EXPECT_EQ (outputFile().loadFileAsString(), juce::String());

    // No device was open, so none is remembered in place of the user's.
    EXPECT_FALSE (openSettings()->containsKey ("audioSetup"));
}

TEST_F (StandaloneAppOnJack, FiltersASignalRoutedThroughIt)
{
    writeProbeFilterState();
    writeJackDeviceSettings();

    const auto window = start();
    ASSERT_NE (window, 0ul);
    ASSERT_TRUE (probe->waitForPort ("PELMARA:out_2", startTimeoutMs)) << "the application opened no JACK ports";
    ASSERT_TRUE (probe->routeThrough ("PELMARA"));

    using namespace Tolvane::HostTesting;
    ASSERT_LT (predictedProbeGainDb(), -20.0);
    EXPECT_NEAR (recordCleanGainDb(), predictedProbeGainDb(), 0.1);
    EXPECT_TRUE (quit (window));
}

TEST_F (StandaloneAppFileOnJack, PlaysAFileNamedOnTheCommandLineThroughTheFilter)
{
    using namespace Tolvane::HostTesting;

    // The file at another rate than the server's is resampled; 4 s hold a whole number of periods, so the loop
    // joins without a click. The input is live, yet while the file plays it replaces the input.
    const auto song = home.getChildFile ("probe tone.wav");
    writeSineWav (song, 44100.0, 4.0, (double) probeFrequency, probeAmplitude);
    writeProbeFilterState();
    writeSetting ("transportLoop", true);
    writeSetting ("shouldMuteInput", false);

    // No device in the settings: the application finds the running server by itself, ahead of ALSA's default.
    useAlsaConfiguration (alsaNullDefault);
    const auto window = start ({ song.getFullPathName().toStdString() });
    ASSERT_NE (window, 0ul);
    ASSERT_TRUE (probe->waitForPort ("PELMARA:out_2", startTimeoutMs)) << "the application did not choose JACK";
    ASSERT_TRUE (probe->routeThrough ("PELMARA"));

    EXPECT_NEAR (recordCleanGainDb(), predictedProbeGainDb(), 0.1);
    EXPECT_TRUE (quit (window));
    EXPECT_EQ (outputFile().loadFileAsString(), juce::String());
}
} // namespace
