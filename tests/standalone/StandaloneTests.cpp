#include "HostExpectations.h"
#include "JackProbe.h"
#include "X11Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using Tolvane::StandaloneTesting::JackProbe;
using Tolvane::StandaloneTesting::X11Session;

constexpr int startTimeoutMs = 20000;
constexpr int quitTimeoutMs  = 15000;

/** The built application, started with a home folder of its own on the display xvfb-run provides. */
class StandaloneApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x11.isOpen()) << "no X display: run under xvfb-run";
        ASSERT_TRUE (home.createDirectory());

        if (const auto* previousHome = std::getenv ("HOME"))
            savedHome = previousHome;

        if (const auto* previousServer = std::getenv ("JACK_DEFAULT_SERVER"))
            savedJackServer = previousServer;

        // The application keeps its settings under ~/.config; a fresh home makes every run a first start.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (app.isRunning())
            app.kill();

        setenv ("HOME", savedHome.toRawUTF8(), 1);
        setenv ("JACK_DEFAULT_SERVER", savedJackServer.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File settingsFile() const { return home.getChildFile (".config/PELMARA.settings"); }

    /** Starts the application and waits for its window; returns 0 when it never shows. */
    unsigned long start()
    {
        if (! app.start (juce::StringArray { PELMARA_STANDALONE }, 0))
            return 0;

        for (auto waited = 0; waited < startTimeoutMs; waited += 100)
        {
            if (const auto window = x11.findViewableWindow ("PELMARA"); window != 0)
                return window;

            if (! app.isRunning())
                return 0;

            juce::Thread::sleep (100);
        }

        return 0;
    }

    /** Lets the editor paint, then closes the window the way a user does; true when the application ends cleanly. */
    bool quit (unsigned long window)
    {
        if (! x11.requestClose (window) || ! app.waitForProcessToFinish (quitTimeoutMs))
            return false;

        return app.getExitCode() == 0;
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

    static double valueOf (const juce::XmlElement& state, const char* id)
    {
        if (auto* param = state.getChildByAttribute ("id", id))
            return param->getDoubleAttribute ("value", -1.0);

        return -1.0;
    }

    X11Session x11;
    juce::File home { juce::File::createTempFile ("pelmara-home") };
    juce::String savedHome, savedJackServer;
    juce::ChildProcess app;
};

/** The application on a JACK server of its own with the dummy driver, where one can run. */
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
        const auto serverName = "pelmara-test-" + juce::String (juce::Time::currentTimeMillis());
        setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
        server.start (juce::StringArray { PELMARA_JACKD, "--no-realtime", "-n", serverName, "-d", "dummy", "-r",
                                          "48000", "-p", "512" },
                      0);

        for (int attempt = 0; attempt < 50 && (probe == nullptr || ! probe->isOpen()); ++attempt)
        {
            juce::Thread::sleep (100);
            probe = std::make_unique<JackProbe> (Tolvane::HostTesting::probeFrequency,
                                                 Tolvane::HostTesting::probeAmplitude, 3);
        }

        if (! probe->isOpen())
            GTEST_SKIP() << "jackd -d dummy does not run here";
    }

    void TearDown() override
    {
        StandaloneApp::TearDown();
        probe.reset();

        if (server.isRunning())
            server.kill();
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

    juce::ChildProcess server;
    std::unique_ptr<JackProbe> probe;
};

TEST_F (StandaloneApp, ShowsTheEditorQuitsOnRequestAndWritesItsSettings)
{
    const auto window = start();
    ASSERT_NE (window, 0ul) << "no viewable window named PELMARA";

    // The editor's smallest size is 800 x 450, and below the wrapper's notification bar a painted editor shows
    // far more colours than a blank window (a slow machine may take a while to paint it the first time).
    int width = 0, height = 0;
    x11.getSize (window, width, height);
    EXPECT_GE (width, 800);
    EXPECT_GE (height, 450);

    auto colours = x11.countDistinctColoursInLowerHalf (window);
    for (int waited = 0; waited < 10000 && colours <= 100; waited += 250)
    {
        juce::Thread::sleep (250);
        colours = x11.countDistinctColoursInLowerHalf (window);
    }
    EXPECT_GT (colours, 100);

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
TEST_F (StandaloneAppOnJack, FiltersASignalRoutedThroughIt)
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
    writeJackDeviceSettings();

    const auto window = start();
    ASSERT_NE (window, 0ul);
    ASSERT_TRUE (probe->waitForPort ("PELMARA:out_2", startTimeoutMs)) << "the application opened no JACK ports";
    ASSERT_TRUE (probe->routeThrough ("PELMARA"));
    ASSERT_TRUE (probe->waitUntilRecorded (10000));

    ASSERT_LT (predictedProbeGainDb(), -20.0);
    EXPECT_NEAR (probe->recordedGainDb(), predictedProbeGainDb(), 0.1);
    EXPECT_TRUE (quit (window));
}
} // namespace
