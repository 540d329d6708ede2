#include "dsp/HalfBandOversampler.h"
#include "support/SimdTargetTest.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Tolvane::HalfBandOversampler;

std::vector<float> noise (int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

bool sameBits (const float* a, const float* b, int count)
{
    return std::memcmp (a, b, (size_t) count * sizeof (float)) == 0;
}

/** Something other than the identity between the two halves, sample by sample. */
void shape (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = samples[i] - 0.2f * samples[i] * samples[i] * samples[i];
}

/** Every vector target, each with its own register form of the chains. */
using HalfBandOnTarget = Tolvane::Testing::SimdTargetTest;

TEST_P (HalfBandOnTarget, MatchesTheFrameworkOversamplerBitForBit)
{
    // Blocks of odd and even sizes, shorter and longer than its runs and exactly one or two of them, a non-finite
    // sample that the framework recovers from at the end of its block, a reset, and a mono stream given as one
    // buffer twice.
    juce::dsp::Oversampling<float> framework (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                              false);
    framework.initProcessing (4096);
    HalfBandOversampler oversampler;
    oversampler.prepare();

    juce::Random random (3);
    for (int block = 0; block < 60; ++block)
    {
        constexpr int firstSizes[] = { 1, 32, 33, 64, 31 };
        const auto numSamples      = block < 5 ? firstSizes[block] : 1 + random.nextInt (4096);
        const auto mono            = block >= 50;
        auto left = noise (numSamples, 1.5f, block), right = mono ? left : noise (numSamples, 0.3f, block + 100);
#if JUCE_INTEL
        // Only on Intel processors does the framework snap its states at a block's end (elsewhere a NaN stays in
        // it for good), so only there is it the reference for the recovery ours makes everywhere.
        if (block == 20)
            left[0] = std::numeric_limits<float>::quiet_NaN();
#endif
        if (block == 40)
        {
            framework.reset();
            oversampler.reset();
        }

        auto expectedLeft = left, expectedRight = right;
        float* channels[] = { expectedLeft.data(), mono ? expectedLeft.data() : expectedRight.data() };
        juce::dsp::AudioBlock<float> expected (channels, 2, (size_t) numSamples);
        const auto up = framework.processSamplesUp (expected);
        for (size_t channel = 0; channel < 2; ++channel)
            shape (up.getChannelPointer (channel), (int) up.getNumSamples());
        framework.processSamplesDown (expected);

        oversampler.process (left.data(), mono ? left.data() : right.data(), numSamples, shape);
        ASSERT_TRUE (sameBits (left.data(), expectedLeft.data(), numSamples)) << block;
        if (! mono)
        {
            ASSERT_TRUE (sameBits (right.data(), expectedRight.data(), numSamples)) << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, HalfBandOnTarget, ::testing::ValuesIn (Tolvane::Testing::runnableSimdTargets()),
                          Tolvane::Testing::SimdTargetNamer());
} // namespace
