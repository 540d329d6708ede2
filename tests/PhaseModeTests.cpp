/*
 * Checks the linear-phase mode through a whole processor: the latency it tells the host, the shape
 * of its impulse response and what a saved state brings back. Changes go in as plain parameter
 * values, and where the new latency arrives later the tests alternate short sleeps with pumping
 * the message loop until it shows or time runs out. The impulse test streams one impulse block by
 * block and looks for the peak at the reported latency.
 */
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
namespace ID = Tolvane::ParameterIDs;

// The host-facing setter takes a value from 0 to 1, so the plain value is first converted through
// the parameter's own range. It runs on the calling thread, which the audio-thread test depends
// on.
void setPlain (PelmaraAudioProcessor& processor, const char* id, float value)
{
    auto& tree = processor.getParameterTree();
    tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
}

/** Runs the message loop until the host has been told a latency, or the time (a second) has gone. */
bool waitForLatency (PelmaraAudioProcessor& processor, int expected, int milliseconds = 1000)
{
    // Each round sleeps 10 ms, so 1000 gives at most 100 rounds and 500 gives 50. The latency is
    // checked before the first sleep, so a value already in place returns at once.
    for (int i = 0; i < milliseconds / 10 && processor.getLatencySamples() != expected; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        Tolvane::Testing::pumpMessages();
    }
    return processor.getLatencySamples() == expected;
}

struct LatencyCase
{
    double rate;
    int latency; // the kernel's centre tap plus one convolution block
};

class PhaseModeLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (PhaseModeLatency, IsToldToTheHostInLinearPhaseAndIsZeroOtherwise)
{
    const auto [rate, latency] = GetParam();
    PelmaraAudioProcessor processor;
    // Set before prepareToPlay, so the latency must be right as soon as that returns, without any
    // message being pumped. The two later changes reach an already prepared processor and may
    // arrive through the message loop.
    setPlain (processor, ID::phaseMode, 1.0f);
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.getLatencySamples(), latency);

    setPlain (processor, ID::phaseMode, 0.0f);
    EXPECT_TRUE (waitForLatency (processor, 0));

    setPlain (processor, ID::phaseMode, 1.0f);
    EXPECT_TRUE (waitForLatency (processor, latency));
}

INSTANTIATE_TEST_SUITE_P (AtEachRate, PhaseModeLatency,
                          testing::Values (LatencyCase { 44100.0, 65535 + 8192 }, LatencyCase { 48000.0, 65535 + 8192 },
                                           LatencyCase { 96000.0, 131071 + 16384 }));

// A host moves the mode on the audio thread, where the host cannot be told. An open editor's refresh tells it
// within a frame or two, while the processor's own look slows to once a second; closed, the quick look is back.
TEST (PhaseMode, AModeMovedOnTheAudioThreadReachesTheHostSoonWithTheEditorOpenOrClosed)
{
    constexpr int latency    = 65535 + 8192;
    constexpr int soonEnough = 500; // the slow look comes only after a second
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // The thread is joined at once: the parameter has changed before the wait begins, yet the
    // setter did not run on the message thread.
    const auto moveOnAnotherThread = [&processor] (float mode)
    { std::thread ([&processor, mode] { setPlain (processor, ID::phaseMode, mode); }).join(); };

    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    moveOnAnotherThread (1.0f);
    EXPECT_TRUE (waitForLatency (processor, latency, soonEnough));

    editor.reset();
    moveOnAnotherThread (0.0f);
    EXPECT_TRUE (waitForLatency (processor, 0, soonEnough));
}

TEST (PhaseMode, TheImpulseResponseIsCentredOnTheReportedLatency)
{
    PelmaraAudioProcessor processor;
    setPlain (processor, ID::phaseMode, 1.0f);
    setPlain (processor, ID::hpfEnabled, 1.0f);
    setPlain (processor, ID::lpfEnabled, 1.0f);
    setPlain (processor, ID::hpfSlope, 3.0f);
    processor.prepareToPlay (48000.0, 1024);

    const auto latency = processor.getLatencySamples();
    juce::AudioBuffer<float> all (2, 2 * latency + 2048);
    all.clear();
    all.setSample (0, 0, 0.5f);
    all.setSample (1, 0, 0.5f);

    juce::MidiBuffer midi;
    for (int start = 0; start < all.getNumSamples(); start += 1024)
    {
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, 1024);
        processor.processBlock (block, midi);
    }

    const auto* h   = all.getReadPointer (0);
    // Compared by magnitude, because the largest tap could be negative.
    const auto peak = std::max_element (h, h + all.getNumSamples(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - h, latency);
    // Linear phase means mirrored taps around the centre. Stopping below latency keeps the left
    // index at 1 or more, and the step of 97 thins out the comparisons.
    for (int n = 1; n < latency; n += 97)
        ASSERT_NEAR (h[latency + n], h[latency - n], 1e-6f) << n;
}

TEST (PhaseMode, AStateSavedBeforeTheModeExistedRestoresZeroLatency)
{
    PelmaraAudioProcessor processor;
    setPlain (processor, ID::phaseMode, 1.0f);
    setPlain (processor, ID::hpfEnabled, 1.0f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByAttribute ("id", ID::phaseMode), true);
    juce::MemoryBlock oldState;
    juce::AudioProcessor::copyXmlToBinary (*xml, oldState);

    processor.setStateInformation (oldState.getData(), (int) oldState.getSize());
    // The processor was still in linear phase before this restore, so false here must come from
    // the missing entry and not from a fresh start.
    EXPECT_FALSE (processor.isLinearPhase());
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue (ID::hpfEnabled)->load(), 1.0f);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (processor.isLinearPhase()) << "a state of this build keeps its mode";
}
} // namespace
