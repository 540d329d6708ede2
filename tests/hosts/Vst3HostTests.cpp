/*
 * Loads the built VST3 through JUCE's hosting and checks its description, layouts, parameters,
 * programs, state, latency and sound. The fixture scans the bundle and creates one instance for
 * each test; tests of saved state create a second one from the same description and compare the
 * two. Parameters are addressed by index in the order of expectedParameters, with the host's
 * program selector after them. Values go in as typed text or normalised numbers, and tests that
 * depend on messages pump the message loop themselves.
 */
#include "HostExpectations.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace Tolvane::HostTesting;

/** The built VST3, loaded the way a host loads it: through JUCE's own VST3 hosting. */
class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto bundle = bundleFromEnvironment ("PELMARA_VST3_BUNDLE", PELMARA_VST3_BUNDLE);
        format.findAllTypesForFile (types, bundle);
        // Exactly one type is required, because createInstance() takes types[0] without looking
        // further.
        ASSERT_EQ (types.size(), 1) << "no single plug-in in " << bundle;
        plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        // The extra parameter is the program selector, which sits at index
        // expectedParameters.size().
        ASSERT_EQ (plugin->getParameters().size(), (int) expectedParameters.size() + 1);
    }

    // Creates another independent instance from the scanned description. An error is recorded as a
    // failure, but the pointer is still returned, so callers have to check it for null.
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Valid from 0 to expectedParameters.size() inclusive, the last index being the program
    // selector.
    juce::AudioProcessorParameter& parameter (int index) { return *plugin->getParameters().getReference (index); }

    // Takes a value from 0 to 1 and wraps it in a change gesture, as a host does for an edit by
    // its user.
    void setNormalised (int index, float value)
    {
        parameter (index).beginChangeGesture();
        parameter (index).setValueNotifyingHost (value);
        parameter (index).endChangeGesture();
    }

    // The parameter itself turns the text into a normalised value, so each call tests its parsing
    // as well as the setting.
    void setFromText (int index, const juce::String& text)
    {
        setNormalised (index, parameter (index).getValueForText (text));
    }

    juce::String textOf (int index) { return parameter (index).getCurrentValueAsText(); }

    /** Plays the probe through the plug-in and returns the gain over the measured blocks. */
    double measureProbeGainDb()
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        // processBlock overwrites its buffer with the output, so the dry signal is kept here for
        // the comparison.
        juce::AudioBuffer<float> input (1, blockSize);
        juce::MidiBuffer midi;
        ProbeSine sine;
        GainMeter meter;

        for (int block = 0; block < settleBlocks + measureBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                input.setSample (0, i, sine.next());

            // Refilled for every block, since the buffer still holds the previous block's output.
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, 0, 0, blockSize);

            plugin->processBlock (buffer, midi);

            // Blocks before settleBlocks are processed but left out, so that the filter's start-up
            // does not enter the gain.
            if (block >= settleBlocks)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        meter.add (input.getSample (0, i), buffer.getSample (channel, i));
        }

        plugin->releaseResources();
        return meter.gainDb();
    }

    juce::VST3PluginFormat format;
    // Has to stay filled for the whole test, because createInstance() reads the description again
    // for each second instance.
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Vst3Host, DescribesAStereoEffectFromItsMaker)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "PELMARA");
    EXPECT_EQ (description.manufacturerName, "TOLVANE STUDIO");
    // Has to be changed together with the plug-in's version, or this test fails.
    EXPECT_EQ (description.version, "1.0.9");
    EXPECT_FALSE (description.isInstrument);

    // The flag selects the side: true asks about inputs, false about outputs.
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (Vst3Host, TakesMonoAndStereoButNotMixedLayouts)
{
    // Builds a layout with one bus on each side, so that the checks below differ only in their
    // channel sets.
    const auto layoutOf = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    const auto mono   = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (stereo, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (mono, stereo)));
}

TEST_F (Vst3Host, ShowsTheParameterSetWithItsNamesDefaultsAndTexts)
{
    // VST3 offers programs through one program-change parameter after the plug-in's own.
    auto& programSelector = parameter ((int) expectedParameters.size());
    EXPECT_EQ (programSelector.getName (1024), "Program");
    // One step per preset, so each program has its own position on the selector.
    EXPECT_EQ (programSelector.getNumSteps(), (int) presetNames.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto& hosted         = parameter ((int) i);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (hosted.getName (1024), expected.name);
        EXPECT_TRUE (hosted.isAutomatable());
        // The two checks differ: this one asks how the default would read, the next whether a
        // fresh instance really stands there. The length of 1024 leaves room for the full text.
        EXPECT_EQ (hosted.getText (hosted.getDefaultValue(), 1024), expected.defaultText);
        EXPECT_EQ (textOf ((int) i), expected.defaultText);
    }
}

TEST_F (Vst3Host, TypedValuesReadBackAsTheParameterShowsThem)
{
    struct Case
    {
        int index;
        const char* typed;
        const char* shown;
    };

    // The cases share one instance and run in order. Index 5 first goes to 20.0 kHz, so "nothing"
    // showing 20 Hz proves that text without a number moves the value and does not leave the old
    // one. Index 6 takes a choice by its name.
    const Case cases[] = {
        { 1, "2.5k", "2.5 kHz" },  { 1, "350 Hz", "350 Hz" }, { 5, "20000", "20.0 kHz" },
        { 5, "nothing", "20 Hz" }, { 3, "0.5", "0.50" },      { 6, "Brickwall", "Brickwall" },
    };

    for (const auto& c : cases)
    {
        setFromText (c.index, c.typed);
        EXPECT_EQ (textOf (c.index), c.shown) << "typed " << c.typed;
    }
}

TEST_F (Vst3Host, OffersThePresetsAsProgramsAndSwitchingLoadsThem)
{
    ASSERT_EQ (plugin->getNumPrograms(), (int) presetNames.size());

    // Programs are selected by index, so here the order of the names counts, not just the set.
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), presetNames[(size_t) i]) << i;

    plugin->prepareToPlay (sampleRate, blockSize);
    // The index counts from zero, so this is the eleventh entry of presetNames.
    plugin->setCurrentProgram (10); // "Telephone Bandpass"
    EXPECT_EQ (plugin->getCurrentProgram(), 10);

    // Read back through a second instance restored from the saved state: without an editor the plug-in serves
    // its own message thread, so this host's parameter cache would only follow through a deferred restart.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto textIn = [&second] (int index) { return second->getParameters()[index]->getCurrentValueAsText(); };

    // These are the values the LV2 test expects of the same preset, seen as text: 450 reads "450
    // Hz", 3200 reads "3.2 kHz" and 0.6 reads "0.60".
    EXPECT_EQ (textIn (0), "On");
    EXPECT_EQ (textIn (1), "450 Hz");
    EXPECT_EQ (textIn (3), "0.60");
    EXPECT_EQ (textIn (4), "On");
    EXPECT_EQ (textIn (5), "3.2 kHz");
    EXPECT_EQ (textIn (8), "0.25");
    plugin->releaseResources();
}

TEST_F (Vst3Host, StateSavedByTheHostRestoresIntoASecondInstance)
{
    setFromText (0, "On");
    setFromText (1, "1.0 kHz");
    setFromText (2, "96 dB/oct");
    setFromText (3, "0.35");
    setFromText (4, "On");
    setFromText (5, "6.5 kHz");
    setFromText (8, "0.4");
    setFromText (10, "On");
    setFromText (11, "On");

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // Compares only the plug-in's own parameters; the program selector after them is left out.
    for (size_t i = 0; i < expectedParameters.size(); ++i)
        EXPECT_EQ (second->getParameters().getReference ((int) i)->getCurrentValueAsText(), textOf ((int) i))
            << expectedParameters[i].id;

    // Text is rounded, so equal texts do not prove equal values: with two decimals, 0.401 would
    // also read 0.40. The normalised values have to agree as well.
    for (size_t i = 0; i < expectedParameters.size(); ++i)
        EXPECT_NEAR (second->getParameters().getReference ((int) i)->getValue(), parameter ((int) i).getValue(), 1.0e-6f)
            << expectedParameters[i].id;
}

TEST_F (Vst3Host, RestoringAStateSettlesValuesTheHostLeftInBetween)
{
    // A host may leave a switch at 0.43 (off) or 0.6 (on); after a restore each parameter must hold the exact
    // normalised value of the restored state, not the in-between value that happens to read the same.
    setFromText (4, "On");
    setFromText (6, "72 dB/oct");
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // Taken right after the state was saved, so each entry is the exact value a restore has to
    // bring back.
    std::array<float, expectedParameters.size()> saved {};
    for (size_t i = 0; i < saved.size(); ++i)
        saved[i] = parameter ((int) i).getValue();

    // The values lie on both sides of a switch's midpoint. Index 4 was saved as "On", and 0.6
    // already reads as on, so a restore that compared only the meaning would leave 0.6 in place.
    for (const auto inBetween : { 0.43f, 0.6f, 0.2f })
    {
        for (size_t i = 0; i < saved.size(); ++i)
        {
            if ((int) i == 9) // bypass is the host's own business
                continue;

            // Disturbs one parameter at a time and restores at once, with no audio block in
            // between, so the restore alone has to settle the value.
            parameter ((int) i).setValue (inBetween);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_NEAR (parameter ((int) i).getValue(), saved[i], 1.0e-6f)
                << expectedParameters[i].id << " left at " << inBetween;
        }
    }
}

TEST_F (Vst3Host, ProgramChangesFromAWorkerThreadDoNotOutliveTheInstance)
{
    // A worker thread sets the program parameter while the message loop hands the values to the plug-in (so
    // the programs load on the host's thread, which is not the plug-in's own message thread), and the
    // instance is torn down as soon as the worker is done. Anything the plug-in left to tell the host from
    // those loads would reach the host after the instance has gone.
    plugin.reset();

    // The outcome depends on how the threads interleave, so one round proves little; repeating it
    // gives a late message more chances to show.
    for (int round = 0; round < 20; ++round)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        // The instance owns this parameter, so the worker using it has to be joined before the
        // instance is reset.
        auto* programSelector = instance->getParameters().getLast();
        // Asserted before the thread starts, because returning from the test with a thread still
        // joinable would terminate the process.
        ASSERT_EQ (programSelector->getName (1024), "Program");

        std::atomic<bool> done { false };
        std::thread worker (
            [programSelector, round, &done]
            {
            // Seeded with the round, so each round has its own sequence of programs and repeats it
            // on the next test run.
            juce::Random random (round);
            for (int change = 0; change < 8; ++change)
            {
                programSelector->setValue (random.nextFloat());
                // The pauses spread the eight changes over at least 32 ms, so the message loop
                // gets turns between them.
                juce::Thread::sleep (4);
            }
            done = true;
        });

        // Pumps messages instead of blocking in join(), since the loop has to run for the values
        // to reach the plug-in while the worker is still changing them.
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        worker.join();
        instance->releaseResources();
        instance.reset();
        // Keeps the loop running for 30 ms after the instance has gone, which is when a leftover
        // message would arrive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
}

TEST_F (Vst3Host, ReportsNoLatencyAndNoTailInEitherOversamplingMode)
{
    for (const auto* oversampling : { "Off", "On" })
    {
        // Set before prepareToPlay, so that latency and tail are read from an instance prepared in
        // this mode.
        setFromText (10, oversampling);
        plugin->prepareToPlay (sampleRate, blockSize);

        EXPECT_EQ (plugin->getLatencySamples(), 0) << "oversampling " << oversampling;
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0) << "oversampling " << oversampling;

        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, ReadsTheLinearPhaseLatencyAndItsChangeBackToNone)
{
    // The plug-in tells its host on the message thread; the host takes the news from its own messages.
    auto waitForLatency = [this] (int expected)
    {
        // Polls up to 100 times, with 10 ms of sleep and 1 ms of messages each time, so it gives
        // up after about 1.1 seconds and returns early on a match.
        for (int i = 0; i < 100 && plugin->getLatencySamples() != expected; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // Returns the latency as it stands, so a timeout shows the actual value in the failure.
        return plugin->getLatencySamples();
    };

    // The phase mode is the last of the plug-in's own parameters, just before the program
    // selector.
    const auto phaseMode = (int) expectedParameters.size() - 1;
    setFromText (phaseMode, "Linear Phase");
    plugin->prepareToPlay (sampleRate, blockSize);
    // Also needed for the second half: if the latency were still 0, the wait for 0 below would
    // succeed without any change.
    EXPECT_EQ (waitForLatency (linearPhaseLatency), linearPhaseLatency);

    setFromText (phaseMode, "Zero Latency");
    EXPECT_EQ (waitForLatency (0), 0);
    plugin->releaseResources();
}

TEST_F (Vst3Host, HighPassAttenuatesTheProbeAsItsMagnitudeFunctionPredicts)
{
    // The prediction is made for probeCutoff and probeSlopeIndex, so these texts have to describe
    // the same filter.
    setFromText (0, "On");
    setFromText (1, "1.0 kHz");
    setFromText (2, "24 dB/oct");
    // Confirms the cutoff was understood as typed; otherwise a parsing error would look like a
    // wrong filter response.
    ASSERT_EQ (textOf (1), "1.0 kHz");

    ASSERT_LT (predictedProbeGainDb(), -20.0);
    EXPECT_NEAR (measureProbeGainDb(), predictedProbeGainDb(), 0.1);
}
} // namespace
