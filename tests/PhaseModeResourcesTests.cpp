// What an instance holds for linear phase: nothing (no memory, no design thread) until the mode is wanted.
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/ProcessFootprint.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
namespace ID = Tolvane::ParameterIDs;

constexpr double rate   = 48000.0;
constexpr int blockSize = 512;

void setPlain (PelmaraAudioProcessor& processor, const char* id, float value)
{
    auto& tree = processor.getParameterTree();
    tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
}

using Tolvane::Testing::megabytesInUse;
using Tolvane::Testing::numThreads;

/** Runs a 1 kHz sine through in blocks, a little time between them for the design thread, until a block's peak
    reaches a level or maxBlocks have run; that peak. */
float peakAfter (PelmaraAudioProcessor& processor, int maxBlocks, float untilPeak = 1.0f)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    auto peak = 0.0f;
    for (int b = 0; b < maxBlocks && peak < untilPeak; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (b * blockSize + i) / rate));

        processor.processBlock (block, midi);
        peak = block.getMagnitude (0, blockSize);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    return peak;
}
} // namespace

TEST (PhaseModeResources, ZeroLatencyHoldsNoLinearPhaseMemoryOrThreadUntilTheModeIsFirstWanted)
{
    // A first instance starts whatever the framework starts once per process.
    {
        PelmaraAudioProcessor warmUp;
        warmUp.prepareToPlay (rate, blockSize);
    }

    const auto threadsBefore = numThreads();
    const auto memoryBefore  = megabytesInUse();

    PelmaraAudioProcessor processor;
    setPlain (processor, ID::hpfEnabled, 1.0f);
    processor.prepareToPlay (rate, blockSize);
    EXPECT_GT (peakAfter (processor, 20), 0.4f);

    EXPECT_EQ (numThreads(), threadsBefore);
    EXPECT_LT (megabytesInUse() - memoryBefore, 4.0) << "linear phase takes over 10 MB";

    // Wanted on the message thread after prepare, it is built in the background and heard a latency later.
    setPlain (processor, ID::phaseMode, 1.0f);
    EXPECT_EQ (numThreads(), threadsBefore + 1);

    const auto latencyBlocks = processor.getLinearPhaseLatency() / blockSize;
    EXPECT_GT (peakAfter (processor, latencyBlocks + 10000, 0.4f), 0.4f);
    EXPECT_GT (megabytesInUse() - memoryBefore, 4.0);
}
