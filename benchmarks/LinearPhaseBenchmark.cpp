// The linear-phase mode through the processor, stereo, 48 kHz: the mean cost of 512 samples and the largest
// single host block, at host blocks of 64 and 512 samples, still and with the high-pass cutoff dragged; then the
// memory and threads one prepared instance holds in each phase mode.
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/ProcessFootprint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
namespace ID = Tolvane::ParameterIDs;

constexpr double sampleRate = 48000.0;

// Takes the value in the parameter's own units, such as Hz or a choice index.
// setValueNotifyingHost expects 0 to 1, so the parameter's range does the conversion and any skew
// in it is respected.
void setPlain (PelmaraAudioProcessor& processor, const char* id, float value)
{
    auto& tree = processor.getParameterTree();
    tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
}

// Slope is the index of the choice: main passes 3 for the rows it prints as 48 dB/oct and 6 for
// Brickwall. Both filters get the same slope. Both callers run this before prepareToPlay, so the
// processor is prepared with the phase mode already chosen.
void setFilters (PelmaraAudioProcessor& processor, int slope, bool linear)
{
    setPlain (processor, ID::hpfEnabled, 1.0f);
    setPlain (processor, ID::hpfFreq, 80.0f);
    setPlain (processor, ID::hpfSlope, (float) slope);
    setPlain (processor, ID::lpfEnabled, 1.0f);
    setPlain (processor, ID::lpfFreq, 12000.0f);
    setPlain (processor, ID::lpfSlope, (float) slope);
    setPlain (processor, ID::phaseMode, linear ? 1.0f : 0.0f);
}

using Tolvane::Testing::megabytesInUse;
using Tolvane::Testing::numThreads;

// The mean is scaled to 512 samples so that rows with different host blocks compare directly; the
// worst figure stays the raw time of one host block.
struct Timing
{
    double meanPer512 = 0.0, worstBlock = 0.0; // microseconds
};

Timing timeBlocks (PelmaraAudioProcessor& processor, int blockSize, bool dragged)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    // 20 s is 960000 samples: 15000 blocks of 64 or 1875 blocks of 512.
    const auto numBlocks = (int) (20.0 * sampleRate) / blockSize;

    auto total = 0.0, worst = 0.0;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, 0.25f * (random.nextFloat() - 0.5f));

        // Moves the cutoff once per 512 samples at either block size: 512 / 64 = 8, so every
        // eighth block, and every block at 512. For blocks above 512 the division gives 0, and the
        // fallback to 1 avoids a modulo by zero. The sine's phase follows the samples played, so
        // both sizes get the same sweep between 60 and 100 Hz.
        if (dragged && b % (512 / blockSize > 0 ? 512 / blockSize : 1) == 0)
            setPlain (processor, ID::hpfFreq, 80.0f + 20.0f * (float) std::sin (0.05 * b * blockSize / 512.0));

        // The clock starts after the noise and the parameter change, so neither counts towards the
        // block's time.
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        total += us;
        worst = std::max (worst, us);
    }

    return { total / numBlocks * 512.0 / blockSize, worst };
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Linear phase at 48 kHz, stereo noise, HPF 80 Hz + LPF 12 kHz, 20 s per row\n");
    std::printf ("%-12s %-9s %6s %14s %16s\n", "slope", "cutoff", "block", "us per 512", "largest block us");
    for (const auto slope : { 3, 6 })
    {
        for (const auto dragged : { false, true })
        {
            for (const auto blockSize : { 64, 512 })
            {
                // A new processor for each row, so no filter state or latency buffer carries over
                // from the row before.
                PelmaraAudioProcessor processor;
                setFilters (processor, slope, true);
                processor.prepareToPlay (sampleRate, blockSize);
                timeBlocks (processor, blockSize, dragged); // past the latency, caches warm
                const auto timing = timeBlocks (processor, blockSize, dragged);
                std::printf ("%-12s %-9s %6d %14.2f %16.1f\n", slope == 3 ? "48 dB/oct" : "Brickwall",
                             dragged ? "dragged" : "still", blockSize, timing.meanPer512, timing.worstBlock);
            }
        }
    }

    std::printf ("\nOne prepared instance (48 dB/oct, 48 kHz, 512-sample blocks), after 2 s of audio\n");
    std::printf ("%-22s %10s %8s\n", "mode", "MB held", "threads");
    {
        PelmaraAudioProcessor warmUp; // what the framework starts once per process
        warmUp.prepareToPlay (sampleRate, 512);
    }
    for (const auto linear : { false, true })
    {
        // Read before the processor exists, so the differences include its construction as well as
        // prepareToPlay.
        const auto memoryBefore  = megabytesInUse();
        const auto threadsBefore = numThreads();
        {
            PelmaraAudioProcessor processor;
            setFilters (processor, 3, linear);
            processor.prepareToPlay (sampleRate, 512);
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            block.clear();
            for (int b = 0; b < (int) (2.0 * sampleRate) / 512; ++b)
                processor.processBlock (block, midi);

            // Has to print inside this scope: once the processor is destroyed, what it held may
            // already be given back.
            std::printf ("%-22s %10.1f %8ld\n", linear ? "Linear Phase" : "Zero Latency",
                         megabytesInUse() - memoryBefore, numThreads() - threadsBefore);
        }
    }
    return 0;
}
