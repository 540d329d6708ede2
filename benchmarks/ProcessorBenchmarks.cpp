// processBlock through the processor, stereo, 48 kHz, 512-sample blocks of noise, beside a floor measured in
// the same run: a bare double-precision transposed-direct-form-II cascade of the same number of stages over the
// same data, one channel after the other, one stage after the other, float between stages (no flush, no
// ramps, no saturation). Counters: ns per sample frame, the floor's ns per frame, the ratio, and the share of
// one core that 48000 frames a second take.
#include "DependencyBound.h"
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "dsp/SimdTargets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::FilterSlope;

constexpr double sampleRate = 48000.0;
constexpr int blockSize     = 512;

// The values index the names in caseName and form the dense range filtersOff to both96 in
// everyCaseOnEveryTarget. A new case needs its name at the same position, and the range's end must
// still be the last value.
enum Case
{
    filtersOff,
    both24,
    both48,
    bothBrickwall,
    oversampled48,
    delta48,
    sweeping48,
    both96
};

const char* caseName (int c)
{
    static const char* names[] = { "filters off",
                                   "both 24 dB/oct",
                                   "both 48 dB/oct",
                                   "both Brickwall",
                                   "48 dB/oct, oversampled",
                                   "48 dB/oct, delta monitoring",
                                   "48 dB/oct, cutoffs sweeping",
                                   "both 96 dB/oct" };
    return names[c];
}

// Cases without a slope of their own, such as the oversampled, delta and sweeping ones, fall
// through to 48 dB/oct.
FilterSlope slopeFor (int c)
{
    if (c == both24)
        return Tolvane::Slope24;

    if (c == both96)
        return Tolvane::Slope96;

    return c == bothBrickwall ? Tolvane::Brickwall : Tolvane::Slope48;
}

std::vector<float> noise (int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) blockSize);
    for (auto& s : samples)
        s = random.nextFloat() - 0.5f;
    return samples;
}

//==============================================================================
/** The floor: the plain scalar cascade with the stages the engine runs in a case. */
class FloorCascade
{
public:
    // With the filters off there are no stages, which floorNanosecondsPerFrame reports as a floor
    // of zero. The cutoffs are the ones the benchmarks set; the sweeping case keeps them still
    // here, and the oversampled case adds no stages.
    explicit FloorCascade (int c)
    {
        if (c == filtersOff)
            return;

        const auto slope = slopeFor (c);
        addSection (true, 100.0f, slope, 0.0f);
        addSection (false, 8000.0f, slope, 0.0f);

        if (c == delta48) // the two removed bands run as well
        {
            addSection (false, 100.0f, slope, 0.0f);
            addSection (true, 8000.0f, slope, 0.0f);
        }
    }

    int getNumStages() const { return (int) coeffs.size(); }

    void process (float* const* channels, int numSamples)
    {
        for (size_t channel = 0; channel < 2; ++channel)
        {
            auto* data = channels[channel];
            for (size_t k = 0; k < coeffs.size(); ++k)
            {
                const auto& c = coeffs[k];
                // The two state values live in locals during the inner loop and are stored
                // afterwards, so the next block continues where this one ended.
                auto [z1, z2] = states[channel][k];
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = (double) data[i];
                    const auto y = c.b0 * x + z1;
                    // The order matters: z1 takes the old z2 before the next line overwrites it,
                    // and y was formed from the old z1.
                    z1           = c.b1 * x - c.a1 * y + z2;
                    z2           = c.b2 * x - c.a2 * y;
                    // Written back as float, and this same buffer is the next stage's input, so
                    // the rounding between stages is part of the floor.
                    data[i]      = (float) y;
                }
                states[channel][k] = { z1, z2 };
            }
        }
    }

private:
    // Designs the coefficients with the engine's own section type, so the floor has the same stage
    // count and values, then discards the section. Each stage adds one zeroed state pair per
    // channel, which keeps both state lists as long as coeffs.
    void addSection (bool isHighPass, float frequency, FilterSlope slope, float resonance)
    {
        Tolvane::FilterSection section;
        section.prepare (sampleRate);
        section.updateCoefficients (isHighPass, frequency, slope, 0.0f, resonance);
        for (int k = 0; k < section.numStages; ++k)
        {
            coeffs.push_back (section.stages[(size_t) k].coeffs);
            for (auto& channel : states)
                channel.push_back ({ 0.0, 0.0 });
        }
    }

    std::vector<Tolvane::BiquadCoeffs> coeffs;
    // Indexed by channel, then stage; each entry holds z1 and z2.
    std::array<std::vector<std::array<double, 2>>, 2> states;
};

/** ns per frame of the floor over the same data, timed with the same number of blocks. */
double floorNanosecondsPerFrame (int c, benchmark::IterationCount iterations)
{
    FloorCascade floor (c);
    if (floor.getNumStages() == 0)
        return 0.0;

    const auto left = noise (1), right = noise (2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    // The framework may ask for very few iterations, so at least 2000 blocks are run, 1024000
    // frames, to keep the floor's figure steady.
    const auto blocks = std::max<benchmark::IterationCount> (iterations, 2000);

    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount b = 0; b < blocks; ++b)
    {
        // The cascade overwrites its buffer, so the input is restored for each block. The copy is
        // inside the timing, as it is in the benchmark bodies the floor is compared with.
        buffer.copyFrom (0, 0, left.data(), blockSize);
        buffer.copyFrom (1, 0, right.data(), blockSize);
        floor.process (buffer.getArrayOfWritePointers(), blockSize);
        // Together these make the compiler treat the buffer as read and changed, so it cannot drop
        // the cascade's work.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / ((double) blocks * blockSize);
}

const Tolvane::Benchmarks::DependencyBound& dependencyBound()
{
    // Measured on the first call and kept for the process, so every row is divided by the same
    // bound.
    static const auto bound = Tolvane::Benchmarks::DependencyBound::measure();
    return bound;
}

/** The vector target a benchmark's second argument names (an index into the runnable ones, best last). */
class ForcedTarget
{
public:
    explicit ForcedTarget (benchmark::State& state)
    {
        // Reads the list again and clamps the index to its last entry, so an argument past the end
        // selects the best target.
        const auto targets = Tolvane::SimdTargets::getRunnable();
        target             = targets[(size_t) std::min<int64_t> (state.range (1), (int64_t) targets.size() - 1)];
        Tolvane::SimdTargets::force (target);
    }

    // Undoes the forcing when the benchmark function returns. Both benchmarks declare this object
    // before the processor or engine, so those are destroyed first, with the target still forced.
    ~ForcedTarget() { Tolvane::SimdTargets::force (0); }

    std::string getName() const { return Tolvane::SimdTargets::getName (target); }

private:
    std::int64_t target = 0;
};

void reportFigures (benchmark::State& state, int c, double nanosecondsPerFrame, const ForcedTarget& target)
{
    // Runs after the timed loop, so the floor comes from the same run under nearly the same
    // machine load without adding to the measured time.
    const auto floorPerFrame         = floorNanosecondsPerFrame (c, state.iterations());
    state.counters["ns/frame"]       = nanosecondsPerFrame;
    state.counters["floor ns/frame"] = floorPerFrame;
    // Zero means there is no floor to compare with, and also avoids dividing by zero when the
    // filters are off.
    state.counters["x floor"]        = floorPerFrame > 0.0 ? nanosecondsPerFrame / floorPerFrame : 0.0;
    state.counters["x bound"] = c == filtersOff ? 0.0 : nanosecondsPerFrame / dependencyBound().nanosecondsPerFrame();
    // Nanoseconds per frame times frames per second, as a percentage of one second: 100 ns gives
    // 100 x 48000 x 1e-9 x 100 = 0.48 %.
    state.counters["% core"]  = nanosecondsPerFrame * sampleRate * 1e-9 * 100.0;
    state.SetLabel (std::string (caseName (c)) + ", " + target.getName());
}

/** Runs 200 blocks to get past every ramp, then times the blocks the framework asks for. */
template <typename Body>
void timeBlocks (benchmark::State& state, int c, const ForcedTarget& target, Body&& body)
{
    // 200 blocks are 102400 frames, about 2.1 s of audio.
    for (int block = 0; block < 200; ++block)
        body (block);

    // Counting restarts at 0 after the warm-up ended on 199, so the sweeping case still changes
    // its cutoffs on the first timed block.
    int block  = 0;
    auto total = std::chrono::duration<double, std::nano>::zero();
    for (auto _ : state)
    {
        // Sums its own clock readings around the body, because the per-frame figure is needed as a
        // plain number for the ratios in reportFigures.
        const auto start = std::chrono::steady_clock::now();
        body (block++);
        total += std::chrono::steady_clock::now() - start;
    }

    reportFigures (state, c, total.count() / ((double) state.iterations() * blockSize), target);
}

void setPlain (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
}

//==============================================================================
void processBlock (benchmark::State& state)
{
    const auto c = (int) state.range (0);
    const ForcedTarget target (state);

    PelmaraAudioProcessor processor;
    // Prepared with the default settings first; the changes below reach a running processor, and
    // the warm-up in timeBlocks lets them settle before timing.
    processor.prepareToPlay (sampleRate, blockSize);
    auto& tree = processor.getParameterTree();

    if (c != filtersOff)
    {
        setPlain (tree, ID::hpfEnabled, 1.0f);
        setPlain (tree, ID::lpfEnabled, 1.0f);
        setPlain (tree, ID::hpfFreq, 100.0f);
        setPlain (tree, ID::lpfFreq, 8000.0f);
        // The enum's number is passed as the plain value of the slope choice.
        setPlain (tree, ID::hpfSlope, (float) slopeFor (c));
        setPlain (tree, ID::lpfSlope, (float) slopeFor (c));
    }

    setPlain (tree, ID::oversampling2x, c == oversampled48 ? 1.0f : 0.0f);
    processor.setDeltaMonitoring (c == delta48);

    const auto left = noise (1), right = noise (2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    timeBlocks (state, c, target,
                [&] (int block)
                {
        // A new cutoff target every block keeps the ramps moving and the designs changing.
        if (c == sweeping48)
        {
            // Even blocks aim at 100 and 8000 Hz, odd ones at 400 and 3000 Hz. The parameter calls
            // run inside the timed body, so this case includes their cost.
            setPlain (tree, ID::hpfFreq, block % 2 == 0 ? 100.0f : 400.0f);
            setPlain (tree, ID::lpfFreq, block % 2 == 0 ? 8000.0f : 3000.0f);
        }

        buffer.copyFrom (0, 0, left.data(), blockSize);
        buffer.copyFrom (1, 0, right.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}
/** Every case, on every vector target this processor runs (the last is the one it picks by itself). */
void everyCaseOnEveryTarget (benchmark::internal::Benchmark* b)
{
    // The first list becomes range (0), the case, and the second range (1), the target index. With
    // three runnable targets this makes 8 x 3 = 24 rows for each benchmark that applies it.
    b->ArgsProduct ({ benchmark::CreateDenseRange (filtersOff, both96, 1),
                      benchmark::CreateDenseRange (0, (int) Tolvane::SimdTargets::getRunnable().size() - 1, 1) })
        ->ArgNames ({ "case", "target" });
}

BENCHMARK (processBlock)->Apply (everyCaseOnEveryTarget);

/** The engine alone. */
void engine (benchmark::State& state)
{
    const auto c = (int) state.range (0);
    const ForcedTarget target (state);

    Tolvane::FilterParams params;
    params.hpfEnabled = params.lpfEnabled = c != filtersOff;
    params.hpfFreq                        = 100.0f;
    params.lpfFreq                        = 8000.0f;
    params.hpfSlope = params.lpfSlope = slopeFor (c);
    params.oversampling2x             = c == oversampled48;

    Tolvane::FilterEngine filterEngine;
    // Here the parameters go in before prepare, unlike in processBlock, where they follow it.
    filterEngine.setParameters (params);
    filterEngine.prepare (sampleRate, blockSize);
    filterEngine.reset();
    filterEngine.setDeltaMonitoring (c == delta48);

    auto left = noise (1), right = noise (2);
    const auto dryLeft = left, dryRight = right;

    timeBlocks (state, c, target,
                [&] (int block)
                {
        // The engine is called directly, so denormals are switched off here for the length of each
        // block.
        const juce::ScopedNoDenormals noDenormals;
        if (c == sweeping48)
        {
            // params is captured by reference, so the changed cutoffs stay in it until the next
            // block replaces them.
            params.hpfFreq = block % 2 == 0 ? 100.0f : 400.0f;
            params.lpfFreq = block % 2 == 0 ? 8000.0f : 3000.0f;
        }

        std::copy (dryLeft.begin(), dryLeft.end(), left.begin());
        std::copy (dryRight.begin(), dryRight.end(), right.begin());
        // Settings are handed over on every block even when nothing changed, so their cost is part
        // of the engine's figure in all cases.
        filterEngine.setOversamplingEnabled (params.oversampling2x);
        filterEngine.setParameters (params);
        filterEngine.processStereo (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    });
}
BENCHMARK (engine)->Apply (everyCaseOnEveryTarget);

/** The reference line: what no cascade can beat on this machine. */
void cascadeDependencyBound (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (dependencyBound().nanosecondsPerFrame());

    // With 1 ns for an add and 1 ns for a multiply the bound would read 3 x 1 + 1 = 4 ns.
    state.counters["ns/frame"]    = dependencyBound().nanosecondsPerFrame();
    state.counters["add ns"]      = dependencyBound().addNanoseconds;
    state.counters["multiply ns"] = dependencyBound().multiplyNanoseconds;
    state.SetLabel ("3 add + 1 multiply latencies");
}
// One iteration is enough: the bound is cached after its first measurement, so more would only
// time reading it. The counters are this row's result, not its time.
BENCHMARK (cascadeDependencyBound)->Iterations (1);
} // namespace
