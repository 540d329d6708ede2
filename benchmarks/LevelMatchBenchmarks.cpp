/*
 * Times two pieces of audio code by reading the clock by hand, so that refilling the buffers
 * between passes stays out of the reported figures. The first benchmark runs the filter engine and
 * then the level match over the same block and splits the time between them; the second feeds the
 * analyser untimed and times only its update. Both hand their seconds to the framework through
 * SetIterationTime, which counts because the registrations ask for manual time. The input is noise
 * from fixed seeds, so every run sees the same samples.
 */
#include "dsp/FilterEngine.h"
#include "dsp/LevelMatch.h"
#include "dsp/SimdTargets.h"
#include "dsp/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize     = 512;

double secondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double> (end - start).count();
}

/** Level match cost per stereo frame, timed block by block next to the engine that feeds it (both filters at
    24 dB/oct), so the ratio of the two comes from the same run on the same machine. The argument picks the
    vector target: an index into the runnable ones, best last. */
void levelMatchStereoVersusEngine (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto targets = Tolvane::SimdTargets::getRunnable();
    // An index past the end falls back to the last target: with three runnable targets, an
    // argument of 5 becomes 2.
    const auto target  = targets[(size_t) std::min<int64_t> (state.range (0), (int64_t) targets.size() - 1)];
    Tolvane::SimdTargets::force (target);
    state.SetLabel (Tolvane::SimdTargets::getName (target));

    Tolvane::FilterParams params;
    params.hpfEnabled = true;
    params.hpfFreq    = 120.0f;
    params.hpfSlope   = Tolvane::Slope24;
    params.lpfEnabled = true;
    params.lpfFreq    = 6000.0f;
    params.lpfSlope   = Tolvane::Slope24;

    Tolvane::FilterEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.reset();
    engine.setOversamplingEnabled (false);
    engine.setParameters (params);

    Tolvane::LevelMatch matcher;
    matcher.prepare (sampleRate, blockSize);

    std::vector<float> dryLeft (blockSize), dryRight (blockSize), left (blockSize), right (blockSize);
    juce::Random random (7);
    for (int i = 0; i < blockSize; ++i)
    {
        dryLeft[(size_t) i]  = random.nextFloat() - 0.5f;
        dryRight[(size_t) i] = random.nextFloat() - 0.5f;
    }

    double engineSeconds = 0.0, matchSeconds = 0.0;

    for (auto _ : state)
    {
        // The engine writes its output over left and right, so each pass starts again from the dry
        // noise. Without the copy it would filter its own last output, and the matcher would
        // compare that with a dry signal it was not made from.
        std::copy (dryLeft.begin(), dryLeft.end(), left.begin());
        std::copy (dryRight.begin(), dryRight.end(), right.begin());

        const auto start = Clock::now();
        engine.processStereo (left.data(), right.data(), blockSize);
        // One reading ends the engine's span and starts the matcher's, so no time falls between
        // the two.
        const auto engineDone = Clock::now();
        matcher.process (left.data(), right.data(), dryLeft.data(), dryRight.data(), blockSize, true, true, false, false);
        const auto matchDone = Clock::now();

        benchmark::DoNotOptimize (left.data());
        engineSeconds += secondsBetween (start, engineDone);
        matchSeconds += secondsBetween (engineDone, matchDone);
        // Only the matcher's share becomes the benchmark's time; the engine's shows up in the
        // counters alone.
        state.SetIterationTime (secondsBetween (engineDone, matchDone));
    }

    // For example, 1000 iterations are 512000 frames, so 5.12 ms spent in the matcher comes out as
    // 10 ns per frame.
    const auto frames                 = (double) state.iterations() * blockSize;
    state.counters["ns/frame"]        = 1.0e9 * matchSeconds / frames;
    state.counters["engine ns/frame"] = 1.0e9 * engineSeconds / frames;
    state.counters["ratio to engine"] = matchSeconds / engineSeconds;
    Tolvane::SimdTargets::force (0);
}
// The range is worked out during static initialisation, before main, so getRunnable has to work
// that early.
BENCHMARK (levelMatchStereoVersusEngine)
    ->DenseRange (0, (int) Tolvane::SimdTargets::getRunnable().size() - 1)
    ->UseManualTime();

/** One graph tick of the analyser on the message thread: 25 ms of new audio at 48 kHz, then `update`. */
void spectrumUpdatePerCall (benchmark::State& state)
{
    auto analyzer                = std::make_unique<Tolvane::SpectrumAnalyzer>();
    constexpr int samplesPerTick = 1200;

    std::vector<float> left (samplesPerTick), right (samplesPerTick);
    juce::Random random (3);
    for (int i = 0; i < samplesPerTick; ++i)
    {
        left[(size_t) i]  = random.nextFloat() - 0.5f;
        right[(size_t) i] = random.nextFloat() - 0.5f;
    }

    for (auto _ : state)
    {
        // The push comes before the clock starts: it gives update new samples on every pass, but
        // its own cost is not part of the figure.
        analyzer->pushStereo (left.data(), right.data(), samplesPerTick);

        const auto start = Clock::now();
        analyzer->update (sampleRate);
        state.SetIterationTime (secondsBetween (start, Clock::now()));
        benchmark::DoNotOptimize (analyzer->getSpectrumBins());
    }
}
BENCHMARK (spectrumUpdatePerCall)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
