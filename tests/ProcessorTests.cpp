/*
 * Checks the plug-in processor from the outside, as a host would drive it: bus layouts, programs,
 * saved state, bypass, delta monitoring and block handling. Tests on the shared fixture change
 * parameters through plain values, then compare getters or the saved bytes. Tests that need a
 * fresh instance or two side by side build their own processor, often inside a Player, which feeds
 * a continuing two-tone signal and measures the output level. Notices raised on a worker thread
 * arrive only while the message loop runs, so those tests join the worker first, check that
 * nothing has arrived, and then pump the loop.
 */
#include "core/ParameterTable.h"
#include "support/ProcessorFixture.h"
#include "support/TestNames.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Tolvane::Testing::ProcessorFixture;
namespace ID = Tolvane::ParameterIDs;
using Set    = juce::AudioChannelSet;

// Adds helpers for saving and restoring state to the shared fixture. GoogleTest builds a new
// fixture object for each test, so parameter changes made through these helpers do not reach the
// next test.
class ProcessorTest : public ProcessorFixture
{
protected:
    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Builds by hand the binary frame that setStateInformation expects: a little-endian magic
    // number, the UTF-8 byte count, the text and a closing zero. The count leaves out the zero, so
    // the four-byte text "<a/>" gives 4 + 4 + 4 + 1 = 13 bytes. Building it here lets a test wrap
    // XML that the processor itself would never write, such as a cut-off document.
    static juce::MemoryBlock wrapXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8());
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte (0);
        // The stream may have allocated more than was written, and flush trims the block to the
        // real size. It has to happen before the return, because the stream's destructor, which
        // trims too, runs only after the return value has been formed.
        out.flush();
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
};

//==============================================================================
TEST_F (ProcessorTest, ReportsNameLatencyTailMidiAndBypassParameter)
{
    // Oversampling is switched on and a block is processed before the getters are read, so the
    // zero latency and zero tail below are checked with 2x oversampling active and not just at
    // rest.
    setPlain (ID::oversampling2x, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    processSine (buffer);

    EXPECT_EQ (processor->getName(), "PELMARA");
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getBypassParameter(), tree().getParameter (ID::bypass));
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
}

struct LayoutCase
{
    const char* name;
    Set input, output;
    bool accepted;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages.
// Without it the struct would be shown as raw bytes. The PrintTo overloads further down serve the
// same purpose.
void PrintTo (const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// ProcessorTest already brings in the ::testing::Test base, so the parameter comes from
// WithParamInterface. TestWithParam would add a second Test base and make the fixture ambiguous.
class BusLayout : public ProcessorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (BusLayout, IsAcceptedOnlyForMatchingMonoOrStereo)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    EXPECT_EQ (processor->checkBusesLayoutSupported (layout), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Layouts, BusLayout,
                          ::testing::Values (LayoutCase { "MonoToMono", Set::mono(), Set::mono(), true },
                                             LayoutCase { "StereoToStereo", Set::stereo(), Set::stereo(), true },
                                             LayoutCase { "StereoToMono", Set::stereo(), Set::mono(), false },
                                             LayoutCase { "MonoToStereo", Set::mono(), Set::stereo(), false },
                                             LayoutCase { "LcrToLcr", Set::createLCR(), Set::createLCR(), false },
                                             LayoutCase { "QuadToQuad", Set::quadraphonic(), Set::quadraphonic(), false },
                                             LayoutCase { "DisabledToStereo", Set::disabled(), Set::stereo(), false },
                                             LayoutCase { "StereoToDisabled", Set::stereo(), Set::disabled(), false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ProcessorTest, RefusesALayoutWithoutAnOutputBus)
{
    // The output list stays empty here, which is not the same as the StereoToDisabled case, where
    // an output bus exists but has no channels. The check must refuse the layout without relying
    // on an output bus at index 0.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor->checkBusesLayoutSupported (noOutput));
}

TEST_F (ProcessorTest, ProgramsAreTheFactoryPresets)
{
    EXPECT_EQ (processor->getNumPrograms(), 12);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (11), "Dark Lo-Fi Radio");
    // Valid indices run from 0 to 11. The first index past the end and a negative one both read as
    // "User" and must not index outside the preset list.
    EXPECT_EQ (processor->getProgramName (12), "User");
    EXPECT_EQ (processor->getProgramName (-1), "User");

    processor->setCurrentProgram (8);
    EXPECT_EQ (processor->getCurrentProgram(), 8);
    EXPECT_FLOAT_EQ (getPlain (ID::hpfFreq), 60.0f);

    // Comparing the whole saved state, not just the program number, shows that a request outside 0
    // to 11 touches no parameter either: program 8 stays selected and the bytes stay identical.
    const auto before = saveState();
    processor->setCurrentProgram (-1);
    processor->setCurrentProgram (12);
    EXPECT_EQ (processor->getCurrentProgram(), 8);
    EXPECT_EQ (saveState(), before);

    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), "Default");
}

TEST_F (ProcessorTest, LoadingAPresetNotifiesTheHostOfAProgramChange)
{
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // This callback also reports other kinds of change, such as latency or parameter info,
            // so only calls with the programChanged flag are counted.
            programChanges += details.programChanged ? 1 : 0;
        }
        int programChanges = 0;
    } listener;

    processor->addListener (&listener);
    processor->setCurrentProgram (3);
    EXPECT_EQ (listener.programChanges, 1);
    // Switching between the A and B slots is not a program change for the host, so the count must
    // stay at 1.
    processor->getPresetManager().toggleAB();
    EXPECT_EQ (listener.programChanges, 1);
    // The listener is a local object and the processor belongs to the fixture, which is destroyed
    // later. Without removal the processor would keep a pointer to a dead listener.
    processor->removeListener (&listener);
}

/** Counts program-change notifications and whether any came on another thread than the message thread. */
struct ProgramChangeListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;

        ++programChanges;
        // The flag only ever goes from false to true, so one call on a wrong thread stays visible
        // even if later calls come on the right one. Both members are atomic because a faulty
        // notification could arrive on the worker while the test thread reads them.
        offMessageThread = offMessageThread || ! juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    std::atomic<int> programChanges { 0 };
    std::atomic<bool> offMessageThread { false };
};

/** Runs the message loop for a while: notices from other threads wait for a quiet moment. */
void runMessageLoop (int milliseconds = 200)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
         juce::Time::getMillisecondCounter() < end;)
    {
        // Each round handles the waiting messages and then sleeps for 2 ms, so the default 200 ms
        // gives at most about 100 rounds. The pauses let timers and delayed messages fall due
        // instead of spinning on an empty queue.
        Tolvane::Testing::pumpMessages();
        juce::Thread::sleep (2);
    }
}

TEST_F (ProcessorTest, ProgramChangesFromAnotherThreadReachTheHostOnceOnTheMessageThread)
{
    ProgramChangeListener listener;
    processor->addListener (&listener);

    std::thread worker (
        [this]
        {
        for (const auto program : { 3, 5, 7 })
            processor->setCurrentProgram (program);
    });
    // While the test thread waits here it delivers no messages. A count above zero right after the
    // join could therefore only come from a direct call on the worker thread.
    worker.join();

    EXPECT_EQ (listener.programChanges, 0) << "the host heard of it on the worker thread";
    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_FLOAT_EQ (getPlain (ID::hpfFreq), 35.0f); // "Steep Bus Framing", loaded at once

    // Three loads, 3, 5 and 7, must merge into a single notice. The parameters were already those
    // of program 7 before the loop ran, so only the notification is deferred, not the load.
    runMessageLoop();
    EXPECT_EQ (listener.programChanges, 1);
    EXPECT_FALSE (listener.offMessageThread);
    processor->removeListener (&listener);
}

TEST_F (ProcessorTest, AProgramChangeStillPendingWhenTheProcessorGoesIsDropped)
{
    ProgramChangeListener listener;
    {
        PelmaraAudioProcessor doomed;
        doomed.addListener (&listener);
        // The message loop does not run inside this scope, so the notice raised by the worker's
        // load has not been delivered when doomed is destroyed at the closing brace.
        std::thread worker ([&doomed] { doomed.setCurrentProgram (4); });
        worker.join();
        doomed.removeListener (&listener);
    }

    // A notification that outlived the processor would run here on a dead object.
    runMessageLoop();
    EXPECT_EQ (listener.programChanges, 0);
}

TEST_F (ProcessorTest, AProgramTheHostEchoesWhileBeingToldIsNoNewRequest)
{
    // A host that answers the notice by setting the program it last knew when the processor reports another
    // (as the VST3 wrapper does), while another thread has loaded a newer one, must not get the older one
    // loaded over it.
    struct Echo final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            // With program 7 loaded by the worker, the notice finds 7 != 2 and asks for program 2
            // from inside the callback. The processor must ignore that request and stay at 7. The
            // comparison also ends the exchange: had 2 been accepted, a further notice would find
            // both equal and ask for nothing.
            if (details.programChanged && p->getCurrentProgram() != lastKnown)
                p->setCurrentProgram (lastKnown);
        }
        const int lastKnown = 2;
    } echo;

    processor->addListener (&echo);
    std::thread worker ([this] { processor->setCurrentProgram (7); });
    worker.join();
    runMessageLoop();
    processor->removeListener (&echo);

    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_FLOAT_EQ (getPlain (ID::hpfFreq), 35.0f);
}

//==============================================================================
TEST_F (ProcessorTest, DeltaMonitoringCannotBeSwitchedOnWhileBypassed)
{
    setPlain (ID::bypass, 1.0f);
    processor->setDeltaMonitoring (true);
    EXPECT_FALSE (processor->isDeltaMonitoring());
}

TEST_F (ProcessorTest, BypassDuringABlockCancelsDeltaMonitoringForGood)
{
    processor->setDeltaMonitoring (true);
    EXPECT_TRUE (processor->isDeltaMonitoring());

    juce::AudioBuffer<float> buffer (2, 256);
    processSine (buffer);
    EXPECT_TRUE (processor->isDeltaMonitoring());

    // Bypass is set between blocks and the flag is read only after the next block, because this
    // test covers the cancellation that happens while processing, not the refusal by
    // setDeltaMonitoring.
    setPlain (ID::bypass, 1.0f);
    processSine (buffer);
    EXPECT_FALSE (processor->isDeltaMonitoring());

    // Leaving bypass must not bring delta monitoring back. The earlier request is forgotten, not
    // suspended, and the user has to switch it on again.
    setPlain (ID::bypass, 0.0f);
    processSine (buffer);
    EXPECT_FALSE (processor->isDeltaMonitoring());
}

TEST_F (ProcessorTest, PresetLoadsAndStateRestoresSwitchDeltaMonitoringOffButABToggleDoesNot)
{
    auto& presets = processor->getPresetManager();

    processor->setDeltaMonitoring (true);
    presets.toggleAB();
    EXPECT_TRUE (processor->isDeltaMonitoring());

    // Each lambda has its own type, so the unary plus turns them into plain function pointers.
    // Only then do the elements share one type from which the initializer list can be deduced.
    const auto loaders = { +[] (Tolvane::PresetManager& p) { p.loadPreset (2); },
                           +[] (Tolvane::PresetManager& p) { p.nextPreset(); },
                           +[] (Tolvane::PresetManager& p) { p.previousPreset(); } };
    for (auto load : loaders)
    {
        // Delta monitoring is switched on again in every round, since the previous loader has just
        // switched it off and the next one would otherwise have nothing to prove.
        processor->setDeltaMonitoring (true);
        load (presets);
        EXPECT_FALSE (processor->isDeltaMonitoring());
    }

    processor->setDeltaMonitoring (true);
    // The block cannot be decoded: its first four bytes, "not ", are not the magic number. Delta
    // monitoring must go off even so, which means the switch-off does not depend on the restore
    // succeeding.
    const char garbage[] = "not a state";
    processor->setStateInformation (garbage, sizeof (garbage));
    EXPECT_FALSE (processor->isDeltaMonitoring());
}

TEST_F (ProcessorTest, AuditionFocusIsStoredAndStartsAtHighPass)
{
    EXPECT_EQ (processor->getAuditionFocus(), Tolvane::AuditionFocus::HighPass);
    processor->setAuditionFocus (Tolvane::AuditionFocus::LowPass);
    EXPECT_EQ (processor->getAuditionFocus(), Tolvane::AuditionFocus::LowPass);
}

TEST_F (ProcessorTest, OversamplingSetterWritesTheParameter)
{
    processor->setOversampling2x (true);
    EXPECT_TRUE (processor->isOversampling2x());
    EXPECT_FLOAT_EQ (getPlain (ID::oversampling2x), 1.0f);
    processor->setOversampling2x (false);
    EXPECT_FALSE (processor->isOversampling2x());
}

//==============================================================================
TEST_F (ProcessorTest, SavedStateIsBinaryWrappedSingleLineXmlWithOneParamPerParameter)
{
    const auto block = saveState();
    // Nine bytes is the size of the frame alone: 4 for the magic number, 4 for the length and 1
    // for the closing zero. The assertion stops the test before the reads below could run past a
    // shorter block.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getNumChildElements(), ID::numParameters);

    // Elements are looked up by their id attribute, so their order in the XML does not matter.
    // Together with the child count above, this rules out both missing and additional entries.
    for (const auto* id : ID::all)
    {
        auto* element = xml->getChildByAttribute ("id", id);
        ASSERT_NE (element, nullptr) << id;
        EXPECT_TRUE (element->hasTagName ("PARAM"));
        EXPECT_TRUE (element->hasAttribute ("value"));
    }

    // The comparison is exact on purpose. A default that came back from its normalised form as
    // 11999.99 would fail here.
    EXPECT_EQ (xml->getChildByAttribute ("id", ID::lpfFreq)->getDoubleAttribute ("value"), 12000.0);
}

TEST_F (ProcessorTest, StateRoundTripsAllTwelveParametersButNotDeltaOrFocus)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 123.4f);
    setPlain (ID::hpfSlope, 6.0f);
    setPlain (ID::lpfCurve, 0.37f);
    setPlain (ID::oversampling2x, 1.0f);
    setPlain (ID::levelMatch, 1.0f);
    processor->setAuditionFocus (Tolvane::AuditionFocus::LowPass);
    const auto block = saveState();

    // The block is loaded into a second processor that never saw the changes, so matching values
    // can only have come from the block. The same instance shows that the audition focus is not
    // stored: the first was set to LowPass, and this one still reports its starting value,
    // HighPass.
    PelmaraAudioProcessor second;
    second.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto* id : ID::all)
        EXPECT_EQ (second.getParameterTree().getRawParameterValue (id)->load(), getPlain (id)) << id;

    EXPECT_EQ (second.getAuditionFocus(), Tolvane::AuditionFocus::HighPass);
    EXPECT_FALSE (second.isDeltaMonitoring());
}

// One restore rule: the XML to load and the two plain values expected afterwards, whether or not
// the XML mentions both parameters.
struct RestoreCase
{
    const char* description;
    juce::String xml;
    float expectedHpfFreq;
    float expectedResonance;
};

void PrintTo (const RestoreCase& c, std::ostream* out)
{
    *out << c.description;
}

class RestoreRule : public ProcessorTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P (RestoreRule, Holds)
{
    const auto& c = GetParam();
    // Both starting values differ from the defaults, which are 80 Hz and 0. That makes the
    // outcomes distinguishable: 300 means the current value was kept, 80 means the default was
    // taken, and anything else came from the XML.
    setPlain (ID::hpfFreq, 300.0f);
    setPlain (ID::resonance, 0.25f);
    restore (wrapXml (c.xml));
    // Frequencies need the wider tolerance because neighbouring float values near 20000 are
    // already about 0.002 apart, far more than the 1e-6 used for the resonance.
    EXPECT_NEAR (getPlain (ID::hpfFreq), c.expectedHpfFreq, 0.05f);
    EXPECT_NEAR (getPlain (ID::resonance), c.expectedResonance, 1e-6f);
}

// The rules separate absent, unusable and merely too large. A missing element leaves the parameter
// alone, while an element whose value is missing, not a number or not finite resets it to the
// default. A finite number is kept but limited to the range, so 1e9 becomes 20000 Hz, whereas
// "inf" becomes 80 Hz.
INSTANTIATE_TEST_SUITE_P (
    Restore, RestoreRule,
    ::testing::Values (
        RestoreCase { "missing element keeps the current value",
                      R"(<Parameters><PARAM id="resonance" value="0.5"/></Parameters>)", 300.0f, 0.5f },
        RestoreCase { "element without value takes the default", R"(<Parameters><PARAM id="hpf_freq"/></Parameters>)",
                      80.0f, 0.25f },
        RestoreCase { "wrong root is ignored", R"(<Other><PARAM id="hpf_freq" value="1000"/></Other>)", 300.0f, 0.25f },
        RestoreCase { "NaN takes the default",
                      R"(<Parameters><PARAM id="hpf_freq" value="nan"/><PARAM id="resonance" value="-nan"/></Parameters>)",
                      80.0f, 0.0f },
        RestoreCase { "infinity takes the default",
                      R"(<Parameters><PARAM id="hpf_freq" value="inf"/><PARAM id="resonance" value="-INF"/></Parameters>)",
                      80.0f, 0.0f },
        RestoreCase { "text takes the default", R"(<Parameters><PARAM id="hpf_freq" value="loud"/></Parameters>)",
                      80.0f, 0.25f },
        RestoreCase { "out of range is limited",
                      R"(<Parameters><PARAM id="hpf_freq" value="1e9"/><PARAM id="resonance" value="-3"/></Parameters>)",
                      20000.0f, 0.0f }),
    [] (const auto& testInfo) { return Tolvane::Testing::caseName (testInfo.param.description); });

/** A parameter left by a host at an in-between normalised value that reads as the value later restored. */
struct InBetweenCase
{
    const char* name;
    const char* id;
    float restoredPlain;
    float inBetween; // normalised
};

enum class RestorePath
{
    hostState,
    slotToggle
};

void PrintTo (const InBetweenCase& c, std::ostream* out)
{
    *out << c.name;
}
void PrintTo (RestorePath path, std::ostream* out)
{
    *out << (path == RestorePath::hostState ? "host state" : "A/B toggle");
}

// Combine pairs each of the four in-between values with both ways of restoring, giving eight
// tests. The parameter therefore arrives as a tuple.
class RestoreSettlesParameters : public ProcessorTest,
                                 public ::testing::WithParamInterface<std::tuple<InBetweenCase, RestorePath>>
{
};

TEST_P (RestoreSettlesParameters, OnExactlyTheNormalisedValueOfTheRestoredState)
{
    const auto& [c, path] = GetParam();
    auto& presets         = processor->getPresetManager();
    auto* parameter       = tree().getParameter (c.id);
    // The normalised value is checked as well as the plain one because the plain one hides the
    // problem. A switch left at 0.43 already reads as off, so a restore that skips parameters
    // whose plain value matches would leave 0.43 in place instead of 0.
    const auto expected   = tree().getParameterRange (c.id).convertTo0to1 (c.restoredPlain);

    setPlain (c.id, c.restoredPlain);
    const auto saved = saveState();

    if (path == RestorePath::hostState)
    {
        // The saved state holds the clean value, and the parameter is moved off it only
        // afterwards. Nudging it before the save would change what is being restored.
        parameter->setValueNotifyingHost (c.inBetween);
        restore (saved);
    }
    else
    {
        presets.toggleAB(); // A keeps the value; B starts from the defaults
        // Slot B is given the same plain value as slot A before it is nudged. When the toggle
        // returns to A, the plain values already agree, and only the normalised value still has to
        // be corrected.
        setPlain (c.id, c.restoredPlain);
        parameter->setValueNotifyingHost (c.inBetween);
        presets.toggleAB();
    }

    EXPECT_EQ (parameter->getValue(), expected);
    EXPECT_EQ (getPlain (c.id), c.restoredPlain);
}

INSTANTIATE_TEST_SUITE_P (
    InBetweenValues, RestoreSettlesParameters,
    ::testing::Combine (::testing::Values (InBetweenCase { "SwitchOffAt043", ID::hpfEnabled, 0.0f, 0.43f },
                                           InBetweenCase { "SwitchOnAt06", ID::lpfEnabled, 1.0f, 0.6f },
                                           InBetweenCase { "BypassOffAt02", ID::bypass, 0.0f, 0.2f },
                                           InBetweenCase { "SlopeFourAt07", ID::lpfSlope, 4.0f, 0.7f }),
                        ::testing::Values (RestorePath::hostState, RestorePath::slotToggle)),
    [] (const auto& testInfo)
    {
    // The path is part of the name because the same case name occurs once for each path, and
    // GoogleTest needs unique names made of letters, digits and underscores.
    const auto path = std::get<1> (testInfo.param) == RestorePath::hostState ? "HostState" : "SlotToggle";
    return std::string (std::get<0> (testInfo.param).name) + "_" + path;
    });

TEST_F (ProcessorTest, UndecodableBlocksChangeNothing)
{
    setPlain (ID::hpfFreq, 300.0f);
    const auto before = saveState();

    // Each block breaks the frame in one place. The first is 8 bytes long, one less than an empty
    // frame, the second has 0x57 instead of 0x56 in the magic number, and the third declares no
    // text. The fourth declares 0x7fffffff bytes although only three follow, so the declared
    // length must not be followed beyond the end of the block.
    const juce::uint8 shortBlock[] = { 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0 };
    const juce::uint8 wrongMagic[] = { 0x57, 0x43, 0x32, 0x21, 1, 0, 0, 0, '<', 0 };
    const juce::uint8 zeroLength[] = { 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0, '<', 0 };
    const juce::uint8 hugeLength[] = { 0x56, 0x43, 0x32, 0x21, 0xff, 0xff, 0xff, 0x7f, '<', 'a', 0 };

    processor->setStateInformation (shortBlock, sizeof (shortBlock));
    processor->setStateInformation (wrongMagic, sizeof (wrongMagic));
    processor->setStateInformation (zeroLength, sizeof (zeroLength));
    processor->setStateInformation (hugeLength, sizeof (hugeLength));
    processor->setStateInformation (nullptr, 0);
    // Here the frame is correct and only the XML inside is cut off. A parser that accepted the
    // readable part would move the frequency away from 300 Hz, and the saved bytes would differ.
    restore (wrapXml ("<Parameters><PARAM id=\"hpf_freq\" value=\"1"));

    EXPECT_EQ (saveState(), before);
}

//==============================================================================
class LongBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P (LongBlocks, AreProcessedLikeTheSameSignalInHostSizedBlocks)
{
    const auto prepared = GetParam();
    // Runs the same signal through a fresh processor, handing it over in pieces of hostBlock
    // samples. The preparation is the same for both runs, so only the size of the pieces differs.
    auto run            = [&] (int hostBlock)
    {
        PelmaraAudioProcessor p;
        for (const auto* id : { ID::hpfEnabled, ID::lpfEnabled, ID::levelMatch })
            p.getParameterTree().getParameter (id)->setValueNotifyingHost (1.0f);
        p.prepareToPlay (48000.0, prepared);

        // The fixed seed gives both runs the same 5000 samples per channel. Noise exercises the
        // filters and the level match over the whole spectrum.
        juce::Random random (7);
        juce::AudioBuffer<float> signal (2, 5000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5000; ++i)
                signal.setSample (c, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        for (int start = 0; start < 5000; start += hostBlock)
        {
            // The last piece is usually shorter: with 512-sample blocks, nine full ones cover 4608
            // samples and the tenth has 392.
            const auto n = juce::jmin (hostBlock, 5000 - start);
            // This buffer refers to the signal's own memory from the given start and copies
            // nothing, so processBlock writes its output straight back into signal.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, n);
            p.processBlock (view, midi);
        }
        return signal;
    };

    const auto whole   = run (5000);
    const auto inParts = run (prepared);
    // Equality is exact, so filter and level-match state must carry over every internal split
    // without a trace. ASSERT stops at the first mismatch, which is the useful one, instead of
    // reporting thousands that follow from it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (whole.getSample (c, i), inParts.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// Prepared for 512 the 5000 samples go as 2048, 2048 and 904; prepared for 4096, as 4096 and 904.
INSTANTIATE_TEST_SUITE_P (Processor, LongBlocks, ::testing::Values (512, 4096),
                          [] (const auto& testInfo) { return "PreparedFor" + std::to_string (testInfo.param); });

TEST_F (ProcessorTest, ChunkSizeIsTheLargerOfTheHostBlockAnd2048)
{
    EXPECT_EQ (processor->getMaxBlockSize(), 2048);
    processor->prepareToPlay (48000.0, 4096);
    EXPECT_EQ (processor->getMaxBlockSize(), 4096);
}

class Unprepared : public ::testing::TestWithParam<bool>
{
};

TEST_P (Unprepared, ProcessingPassesAudioUntouched)
{
    const auto released = GetParam();
    PelmaraAudioProcessor p;
    // The high-pass is on, so an untouched output cannot be explained by a filter that had nothing
    // to do.
    p.getParameterTree().getParameter (ID::hpfEnabled)->setValueNotifyingHost (1.0f);
    if (released)
    {
        p.prepareToPlay (48000.0, 256);
        p.releaseResources();
    }

    // At 4096 samples the buffer is longer than both the 256 samples prepared for and the
    // 2048-sample minimum chunk, so passing audio through must not depend on any internal buffer
    // size.
    juce::AudioBuffer<float> buffer (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            buffer.setSample (c, i, 0.001f * (float) (i % 100));
    // The source buffer owns its samples, so this constructor makes a real copy that in-place
    // processing cannot change.
    juce::AudioBuffer<float> original (buffer);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

INSTANTIATE_TEST_SUITE_P (Processor, Unprepared, ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "AfterRelease" : "BeforePrepare"; });

//==============================================================================
/** Plays a test signal, the same in every input channel, through a processor of its own. */
class Player
{
public:
    explicit Player (int numChannels = 2)
    {
        // The layout has to be set before prepareToPlay, which prepares the processor for the
        // channels it then has. With two channels no layout is requested and the processor keeps
        // its own.
        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (Set::mono());
            layout.outputBuses.add (Set::mono());
            // EXPECT is used because the ASSERT macros return from the enclosing function, which a
            // constructor does not allow.
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        processor.prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float plainValue)
    {
        auto& tree = processor.getParameterTree();
        // Hosts set parameters on a 0 to 1 scale, so the plain value is converted through the
        // parameter's own range first.
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (plainValue));
    }

    /** 300 Hz at -17 dBFS and 3 kHz at -29 dBFS: a high-pass at 1 kHz takes away most of the loudness. */
    static float twoTones (long n)
    {
        const auto t = (double) n / rate;
        return (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 300.0 * t)
                        + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t));
    }

    /** Plays the signal for some seconds in a buffer of bufferChannels channels (channels beyond the
        processor's carry noise, which it must not take for a second input); returns the level of output
        channel 0 over the last measureSeconds, in dB. */
    double play (double seconds, double measureSeconds = 0.1, int bufferChannels = 0)
    {
        const auto channels = bufferChannels > 0 ? bufferChannels : processor.getTotalNumInputChannels();
        // Durations are rounded to whole blocks: 1.5 s is 140.6 blocks and plays as 141, and 0.1 s
        // is 9.4 and is measured as 9. At least one block is measured, however short the request.
        const auto blocks   = (int) std::lround (seconds * rate / blockSize);
        const auto measured = juce::jmax (1, (int) std::lround (measureSeconds * rate / blockSize));
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::Random noise (1);
        juce::MidiBuffer midi;
        double energy = 0.0;
        // Only the recorded output starts afresh. The position keeps counting from one play to the
        // next, so the tones continue without a phase jump that the filters would answer with a
        // click.
        output.clear();

        for (int block = 0; block < blocks; ++block)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i,
                                      c < processor.getTotalNumInputChannels() ? twoTones (position + i)
                                                                               : noise.nextFloat());
            position += blockSize;
            processor.processBlock (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
                output.push_back (buffer.getSample (0, i));

            // Energy is summed over the final blocks only, so filters and gains have the earlier
            // part of the play to settle.
            if (block >= blocks - measured)
                for (int i = 0; i < blockSize; ++i)
                    energy += (double) buffer.getSample (0, i) * (double) buffer.getSample (0, i);
        }

        // The small constant keeps the logarithm finite: complete silence reads as -300 dB instead
        // of minus infinity.
        return 10.0 * std::log10 (energy / (measured * blockSize) + 1.0e-30);
    }

    static constexpr double rate   = 48000.0;
    static constexpr int blockSize = 512;
    PelmaraAudioProcessor processor;
    long position = 0;
    std::vector<float> output; // channel 0 of the last play
};

/** Both players with the high-pass on at 1 kHz, one with level match on. */
void filterBothWithLevelMatchOnIn (Player& on, Player& off)
{
    for (auto* player : { &on, &off })
    {
        player->set (ID::hpfEnabled, 1.0f);
        player->set (ID::hpfFreq, 1000.0f);
        player->set (ID::hpfSlope, 3.0f);
    }

    on.set (ID::levelMatch, 1.0f);
}

TEST (ProcessorWiring, LevelMatchBringsTheFilteredSignalBackUp)
{
    Player on, off;
    filterBothWithLevelMatchOnIn (on, off);

    const auto matched = on.play (1.5);
    const auto plain   = off.play (1.5);
    // After 1.5 s the gain has had time to build up. The 3 kHz tone that survives the filter lies
    // about 12 dB below the level of both tones together, so a rise of 6 dB is a clear effect
    // without demanding a complete match.
    EXPECT_GT (matched - plain, 6.0) << "matched " << matched << " dB, unmatched " << plain << " dB";
}

struct StandAsideCase
{
    const char* name;
    void (*change) (Player&);
};

void PrintTo (const StandAsideCase& c, std::ostream* out)
{
    *out << c.name;
}

class LevelMatchStandsAside : public ::testing::TestWithParam<StandAsideCase>
{
};

TEST_P (LevelMatchStandsAside, SoonAfterTheChangeTheOutputIsAsWithoutIt)
{
    Player on, off;
    filterBothWithLevelMatchOnIn (on, off);
    // Both players first run long enough for level match to apply its gain. Without that there
    // would be no gain to withdraw, and the comparison would pass for the wrong reason.
    on.play (1.5);
    off.play (1.5);

    GetParam().change (on);
    GetParam().change (off);

    // 0.25 s is seven times the 35 ms fade of the applied gain.
    const auto matched = on.play (0.35);
    const auto plain   = off.play (0.35);
    // The 0.35 s play has 33 blocks and measures the last 9, so measuring starts after 24 blocks,
    // about 0.256 s. By then the old gain must have faded until both players agree within half a
    // decibel.
    EXPECT_NEAR (matched, plain, 0.5);
}

// BothFiltersOff switches off only the high-pass because the setup turned on no other filter.
INSTANTIATE_TEST_SUITE_P (
    ProcessorWiring, LevelMatchStandsAside,
    ::testing::Values (StandAsideCase { "Bypass", [] (Player& p) { p.set (ID::bypass, 1.0f); } },
                       StandAsideCase { "BothFiltersOff", [] (Player& p) { p.set (ID::hpfEnabled, 0.0f); } },
                       StandAsideCase { "DeltaMonitoring", [] (Player& p) { p.processor.setDeltaMonitoring (true); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProcessorWiring, AnalyserHearsTheInputNotTheFilteredSignal)
{
    Player player;
    player.set (ID::hpfEnabled, 1.0f);
    // At 5 kHz with this slope the high-pass weakens both test tones. A history taken after the
    // filter could not match the raw signal sample by sample.
    player.set (ID::hpfFreq, 5000.0f);
    player.set (ID::hpfSlope, 6.0f);
    player.play ((double) Tolvane::SpectrumAnalyzer::fftSize / Player::rate);

    auto& analyser = player.processor.getSpectrumAnalyzer();
    analyser.update (Player::rate);

    const auto* history = analyser.getHistory();
    // The history holds the latest fftSize samples with the oldest first, so entry 0 belongs to
    // the position that many samples before the end of the play.
    const auto start    = player.position - Tolvane::SpectrumAnalyzer::fftSize;
    for (int i = 0; i < Tolvane::SpectrumAnalyzer::fftSize; ++i)
        ASSERT_FLOAT_EQ (history[i], Player::twoTones (start + i)) << i;
}

TEST (ProcessorWiring, AnalyserHearsBothChannelsWhenTheyDiffer)
{
    constexpr int blockSize = 512, fftSize = Tolvane::SpectrumAnalyzer::fftSize;
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    // A tone on the left only, another on the right only: the feed is their mean.
    auto input = [] (int channel, int n)
    {
        const auto t = n / 48000.0;
        return channel == 0 ? (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 300.0 * t))
                            : (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t));
    };

    juce::MidiBuffer midi;
    for (int start = 0; start < fftSize; start += blockSize)
    {
        // The buffer is filled anew for each block because processing replaces its contents with
        // the output.
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, input (channel, start + i));
        processor.processBlock (buffer, midi);
    }

    auto& analyser = processor.getSpectrumAnalyzer();
    analyser.update (48000.0);
    const auto* history = analyser.getHistory();
    // The tones differ in both frequency and amplitude, so a feed that used one channel only, or
    // added them without halving, would not match.
    for (int i = 0; i < fftSize; ++i)
        ASSERT_FLOAT_EQ (history[i], (input (0, i) + input (1, i)) * 0.5f) << i;
}

struct FocusCase
{
    const char* name;
    Tolvane::AuditionFocus focus;
    // The measured level must lie strictly between these two bounds, in dB.
    double minimumDb, maximumDb;
};

void PrintTo (const FocusCase& c, std::ostream* out)
{
    *out << c.name;
}

// This fixture has the same short name as the enum it tests, so the enum is written with its
// namespace throughout.
class AuditionFocus : public ::testing::TestWithParam<FocusCase>
{
};

TEST_P (AuditionFocus, PicksTheFilterWhoseRemovedBandDeltaMonitoringPlays)
{
    // Both filters on around the 3 kHz tone: the high-pass takes the 300 Hz tone (-20 dB), the low-pass
    // hardly anything.
    Player player;
    player.set (ID::hpfEnabled, 1.0f);
    player.set (ID::hpfFreq, 1000.0f);
    player.set (ID::lpfEnabled, 1.0f);
    player.set (ID::lpfFreq, 8000.0f);
    player.processor.setDeltaMonitoring (true);
    player.processor.setAuditionFocus (GetParam().focus);

    // With focus on the high-pass, the removed 300 Hz tone should be heard near -20 dB. With focus
    // on the low-pass, only a faint remainder is left, below -40 dB. The lower bound of -200 dB
    // still demands some signal, since complete silence would read as -300 dB.
    const auto level = player.play (0.5);
    EXPECT_GT (level, GetParam().minimumDb);
    EXPECT_LT (level, GetParam().maximumDb);
}

INSTANTIATE_TEST_SUITE_P (ProcessorWiring, AuditionFocus,
                          ::testing::Values (FocusCase { "HighPass", Tolvane::AuditionFocus::HighPass, -25.0, -15.0 },
                                             FocusCase { "LowPass", Tolvane::AuditionFocus::LowPass, -200.0, -40.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct MonoCase
{
    const char* name;
    int bufferChannels;
};

void PrintTo (const MonoCase& c, std::ostream* out)
{
    *out << c.name;
}

class MonoLayout : public ::testing::TestWithParam<MonoCase>
{
};

TEST_P (MonoLayout, SoundsLikeEitherChannelOfTheSameSignalInStereo)
{
    // With the same signal in both channels, each stereo channel is what a mono instance makes of it: the
    // filters, the level match and the analyser all see one channel, never a second one.
    Player mono (1), stereo (2);
    for (auto* player : { &mono, &stereo })
    {
        player->set (ID::hpfEnabled, 1.0f);
        player->set (ID::hpfFreq, 1000.0f);
        player->set (ID::levelMatch, 1.0f);
        player->set (ID::resonance, 0.4f);
    }

    // With a two-channel buffer the second channel carries noise. If the mono processor let it
    // into the filters, the level match or the analyser, the output or the history would differ
    // from the stereo run.
    mono.play (0.5, 0.1, GetParam().bufferChannels);
    stereo.play (0.5);

    // The sizes are compared first because the loop below indexes both vectors by the length of
    // one.
    ASSERT_EQ (mono.output.size(), stereo.output.size());
    for (size_t i = 0; i < mono.output.size(); ++i)
        ASSERT_FLOAT_EQ (mono.output[i], stereo.output[i]) << i;

    mono.processor.getSpectrumAnalyzer().update (Player::rate);
    stereo.processor.getSpectrumAnalyzer().update (Player::rate);
    const auto* monoHistory   = mono.processor.getSpectrumAnalyzer().getHistory();
    const auto* stereoHistory = stereo.processor.getSpectrumAnalyzer().getHistory();
    for (int i = 0; i < Tolvane::SpectrumAnalyzer::fftSize; ++i)
        ASSERT_FLOAT_EQ (monoHistory[i], stereoHistory[i]) << i;
}

INSTANTIATE_TEST_SUITE_P (ProcessorWiring, MonoLayout,
                          ::testing::Values (MonoCase { "OneChannelBuffer", 1 }, MonoCase { "TwoChannelBuffer", 2 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
