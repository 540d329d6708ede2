/*
 * Calls the processor's audio callback under a table of configurations and asserts that no
 * allocation, deallocation or lock is counted during a call. The main test builds a processor for
 * each table entry, applies the entry's settings and then changes parameters at fixed block
 * numbers while it processes sixty blocks. Those changes, the test signal and the waiting happen
 * before the counter is made, so their own allocations stay out of the result. A second test makes
 * the counter see known allocations and a lock, because a counter stuck at zero would let the main
 * test pass.
 */
#include "core/ParameterTable.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <chrono>
#include <thread>

namespace
{
using Tolvane::Testing::ScopedAllocationCounter;
namespace ID = Tolvane::ParameterIDs;

struct Configuration
{
    const char* name;
    // Parameter ids with plain values, not values from 0 to 1; the test converts them through the
    // parameter's own range.
    std::vector<std::pair<const char*, float>> settings;
    // Kept apart from the settings because it is switched by a call on the processor and not
    // through a parameter.
    bool deltaMonitoring = false;
    // Also no parameter: it selects the bus layout, which has to be in place before the processor
    // is prepared.
    bool mono            = false;
    bool linearPhase     = false; // given time between blocks for kernels to be designed and handed over
};

/** Every processing configuration the audio thread can be in, run for long enough to cross ramps and states. */
std::vector<Configuration> allConfigurations()
{
    std::vector<Configuration> configurations = {
        { "filters off", {} },
        { "high-pass only", { { ID::hpfEnabled, 1 } } },
        { "both filters, oversampled", { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::oversampling2x, 1 } } },
        { "level match", { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::levelMatch, 1 } } },
        { "bypassed", { { ID::hpfEnabled, 1 }, { ID::bypass, 1 }, { ID::levelMatch, 1 } } },
        { "delta monitoring", { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::levelMatch, 1 } }, true },
        { "mono, level match", { { ID::lpfEnabled, 1 }, { ID::levelMatch, 1 } }, false, true },
        { "delta monitoring, oversampled, Brickwall",
          { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::oversampling2x, 1 }, { ID::hpfSlope, 6 }, { ID::lpfSlope, 6 } },
          true },
        { "mono, delta monitoring, oversampled",
          { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::oversampling2x, 1 } },
          true,
          true },
        { "placed, level match",
          { { ID::hpfEnabled, 1 },
            { ID::lpfEnabled, 1 },
            { ID::hpfPlacement, 2 },
            { ID::lpfPlacement, 1 },
            { ID::levelMatch, 1 } } },
        { "placed, delta monitoring", { { ID::hpfEnabled, 1 }, { ID::hpfPlacement, 3 } }, true },
        { "mono, placed", { { ID::hpfEnabled, 1 }, { ID::hpfPlacement, 2 } }, false, true },
        { "saturation off", { { ID::hpfEnabled, 1 }, { ID::saturation, 0 }, { ID::oversampling2x, 1 } } },
        { "linear phase, level match",
          { { ID::hpfEnabled, 1 }, { ID::lpfEnabled, 1 }, { ID::levelMatch, 1 }, { ID::phaseMode, 1 } },
          false,
          false,
          true },
        { "linear phase, delta monitoring", { { ID::hpfEnabled, 1 }, { ID::phaseMode, 1 } }, true, false, true },
        { "linear phase, mono, Brickwall",
          { { ID::lpfEnabled, 1 }, { ID::lpfSlope, 6 }, { ID::phaseMode, 1 } },
          false,
          true,
          true },
    };

    // Adds seven entries, so slope indices 0 to 6 are run on both filters together, with resonance
    // and a high-pass curve set. Index 6 is the one the table above calls Brickwall.
    for (int slope = 0; slope <= 6; ++slope)
        configurations.push_back ({ "slope",
                                    { { ID::hpfEnabled, 1 },
                                      { ID::lpfEnabled, 1 },
                                      { ID::hpfSlope, (float) slope },
                                      { ID::lpfSlope, (float) slope },
                                      { ID::resonance, 0.7f },
                                      { ID::hpfCurve, 1 } } });
    return configurations;
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocksInAnyConfiguration)
{
    for (const auto& configuration : allConfigurations())
    {
        // A new processor for each configuration, so no filter state or parameter value carries
        // over from the one before.
        PelmaraAudioProcessor processor;
        auto& tree = processor.getParameterTree();

        if (configuration.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (processor.setBusesLayout (layout));
        }

        // Comes after the layout, which it prepares for, and before the settings, so those reach a
        // processor that is already prepared.
        processor.prepareToPlay (48000.0, 512);

        const auto numChannels = configuration.mono ? 1 : 2;
        juce::AudioBuffer<float> buffer (numChannels, 5000); // longer than a chunk, to cross chunk boundaries
        juce::MidiBuffer midi;
        // The fixed seed gives the same noise and block sizes on each run, so a failing block
        // number can be reproduced.
        juce::Random random (1);

        auto setPlain = [&tree] (const char* id, float value)
        { tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value)); };

        for (const auto& [id, value] : configuration.settings)
            setPlain (id, value);
        processor.setDeltaMonitoring (configuration.deltaMonitoring);

        for (int block = 0; block < 60; ++block)
        {
            // Move the cutoffs every few blocks so the ramps run, and vary the block size.
            if (block % 5 == 0)
            {
                // Runs at blocks 0, 5, 10 and so on to 55: the high-pass goes from 40 up to 1140
                // and the low-pass from 15000 down to 9500.
                setPlain (ID::hpfFreq, 40.0f + 20.0f * (float) block);
                setPlain (ID::lpfFreq, 15000.0f - 100.0f * (float) block);
            }

            // Move the audition focus and fade delta monitoring out, so those crossfades run too.
            if (block == 20)
                processor.setAuditionFocus (Tolvane::AuditionFocus::LowPass);

            // And change the placement and the saturation, so their crossfades run.
            if (block == 25)
            {
                setPlain (ID::hpfPlacement, 1);
                setPlain (ID::saturation, 0);
            }

            // Saturation was off for blocks 25 and 26, so this runs the change in the other
            // direction. The placement stays where block 25 put it.
            if (block == 27)
                setPlain (ID::saturation, 1);

            if (block == 50 && configuration.deltaMonitoring)
                processor.setDeltaMonitoring (false);

            // From here to block 59 the configurations without delta monitoring run bypassed.
            // Those with it stay active, so that its fade-out at block 50 is really processed.
            if (block == 40)
                setPlain (ID::bypass, configuration.deltaMonitoring ? 0.0f : 1.0f);

            // Blocks 0, 3, 6 and so on take the full 5000 samples, the others between 1 and 700.
            const auto numSamples = block % 3 == 0 ? 5000 : 1 + random.nextInt (700);
            // Blocks 31 to 34 are pure zeros, so the processor goes from signal to silence and
            // back. The other blocks hold noise from -0.5 to just under 0.5.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (c, i, block > 30 && block < 35 ? 0.0f : random.nextFloat() - 0.5f);

            // Adds at least 0.9 seconds to each linear-phase configuration, 60 blocks of 15 ms.
            if (configuration.linearPhase)
                std::this_thread::sleep_for (std::chrono::milliseconds (15));

            // Refers to the first numSamples samples of the big buffer without copying them, and
            // is built before the counter starts.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, numSamples);
            const ScopedAllocationCounter counter;
            processor.processBlock (view, midi);
            ASSERT_EQ (counter.getNumAllocations(), 0u) << configuration.name << ", block " << block;
            ASSERT_EQ (counter.getNumDeallocations(), 0u) << configuration.name << ", block " << block;
            ASSERT_EQ (counter.getNumLocks(), 0u) << configuration.name << ", block " << block;
        }
    }
}

TEST (AudioThread, TheCounterSeesAllocationsAndLocks)
{
    // Outlives the inner scope, so the destructors at its end have run before the deallocations
    // are read.
    const ScopedAllocationCounter counter;
    {
        juce::HeapBlock<float> heap (100);
        auto vector = std::make_unique<std::vector<int>> (10);
        std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
    }
    // Lower bounds, not exact counts: the vector object and its elements are separate allocations
    // besides the heap block, and a library may add some of its own.
    EXPECT_GE (counter.getNumAllocations(), 2u);
    EXPECT_GE (counter.getNumDeallocations(), 2u);
    EXPECT_GE (counter.getNumLocks(), 1u);
}
} // namespace
