#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlockFiltersOff (benchmark::State& state)
{
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns/frame"] = benchmark::Counter ((double) state.iterations() * 512,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (processBlockFiltersOff);
} // namespace
