// The saturation stage alone, 2x oversampled, stereo, 512-sample blocks of noise at 48 kHz: the framework's
// oversampler (the reference whose bits HalfBandOversampler gives) beside HalfBandOversampler, on every vector
// target, and the tanh at twice the rate without any filter, so the filters' share shows. Counter: ns per frame.
#include "dsp/CascadeKernels.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/SimdTargets.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// The values are also the benchmark's first argument, registered as the dense range from framework
// to tanhAlone, so a new contender belongs between those two.
enum Contender
{
    framework,
    halfBand,
    tanhAlone
};

const char* contenderName (int c)
{
    switch (c)
    {
        case framework: return "framework oversampler + tanh";
        case halfBand: return "HalfBandOversampler + tanh";
        default: return "tanh alone, at 2x";
    }
}

// Uniform noise from -0.7 up to 0.7. The fixed seed gives every contender and target the same
// input.
std::vector<float> noise (int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) blockSize);
    for (auto& s : samples)
        s = 0.7f * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

void oversampledSaturation (benchmark::State& state)
{
    const auto targets = Tolvane::SimdTargets::getRunnable();
    // The second argument is an index into the runnable targets; the min keeps it inside the list.
    const auto target  = targets[(size_t) std::min<int64_t> (state.range (1), (int64_t) targets.size() - 1)];
    Tolvane::SimdTargets::force (target);

    const auto c = (int) state.range (0);
    // Two channels and one stage of doubling, since the second argument is an exponent: 2^1 = 2x.
    // The last two arguments ask for the maximum quality filters and no rounding of the latency to
    // whole samples.
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                              false);
    reference.initProcessing ((size_t) blockSize);
    Tolvane::HalfBandOversampler oversampler;
    oversampler.prepare();
    std::vector<float> upsampled ((size_t) (2 * blockSize));

    const auto dryLeft = noise (1), dryRight = noise (2);
    auto left = dryLeft, right = dryRight;
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // Processing works in place, so each iteration starts again from the dry noise; otherwise
        // the signal would be saturated over and over. The copies are timed for every contender
        // alike.
        std::copy (dryLeft.begin(), dryLeft.end(), left.begin());
        std::copy (dryRight.begin(), dryRight.end(), right.begin());
        if (c == framework)
        {
            // The upsampled block refers to the oversampler's own buffer. Saturating it in place
            // is therefore enough for processSamplesDown to pick up the result and write it back
            // to left and right.
            float* channels[] = { left.data(), right.data() };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
            auto up = reference.processSamplesUp (block);
            for (size_t channel = 0; channel < 2; ++channel)
                Tolvane::saturateInPlace (up.getChannelPointer (channel), (int) up.getNumSamples());
            reference.processSamplesDown (block);
        }
        else if (c == halfBand)
        {
            oversampler.process (left.data(), right.data(), blockSize, Tolvane::saturateInPlace);
        }
        else
        {
            for (auto* channel : { left.data(), right.data() })
            {
                // Laying the block down twice gives 1024 samples per channel, as many as the other
                // contenders saturate at twice the rate, without a filter. The result stays in the
                // scratch buffer, which is why that is also passed to DoNotOptimize.
                std::copy (channel, channel + blockSize, upsampled.begin());
                std::copy (channel, channel + blockSize, upsampled.begin() + blockSize);
                Tolvane::saturateInPlace (upsampled.data(), 2 * blockSize);
            }
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (upsampled.data());
    }

    // The forced target is not tied to an object in this function, so it is undone here before
    // another benchmark runs.
    Tolvane::SimdTargets::force (0);
    // kIsRate | kInvert gives seconds a frame; the counter is named in nanoseconds.
    state.counters["ns/frame"] = benchmark::Counter (1.0e-9 * (double) state.iterations() * blockSize,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (std::string (contenderName (c)) + ", " + Tolvane::SimdTargets::getName (target));
}

// The target range is read while the benchmark registers, so the number of rows depends on the
// machine: three runnable targets give 3 x 3 = 9.
BENCHMARK (oversampledSaturation)
    ->ArgsProduct ({ benchmark::CreateDenseRange (framework, tanhAlone, 1),
                     benchmark::CreateDenseRange (0, (int) Tolvane::SimdTargets::getRunnable().size() - 1, 1) })
    ->ArgNames ({ "contender", "target" });
} // namespace
