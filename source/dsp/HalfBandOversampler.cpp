#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace Tolvane
{
namespace
{
constexpr int runLength = 32;

/** Fills one direction's lanes from the framework's design: the direct path in the first and third, the delayed
    path in the second and fourth. */
void design (HalfBandChains& chains, int firstLane, float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                           stopbandDb);

    // The delayed path's first entry is its one-sample delay, not an allpass.
    std::vector<float> direct, delayed;
    for (auto* stage : structure.directPath)
        direct.push_back (stage->coefficients[0]);
    auto isDelay = true;
    for (auto* stage : structure.delayedPath)
    {
        if (! isDelay)
            delayed.push_back (stage->coefficients[0]);
        isDelay = false;
    }

    jassert (direct.size() <= (size_t) HalfBandChains::numStages && delayed.size() <= direct.size());

    for (size_t n = 0; n < (size_t) HalfBandChains::numStages; ++n)
    {
        const auto directCoefficient  = n < direct.size() ? direct[n] : 0.0f;
        const auto delayedCoefficient = n < delayed.size() ? delayed[n] : 0.0f;
        for (const auto channelLane : { firstLane, firstLane + 2 })
        {
            chains.coefficients[n][channelLane]     = directCoefficient;
            chains.coefficients[n][channelLane + 1] = delayedCoefficient;
        }
    }
}

/** As the framework does after every block: tiny (and non-finite) states become zero. */
void snapStatesToZero (HalfBandChains& chains) noexcept
{
    for (auto& stage : chains.states)
        for (auto& s : stage)
            if (! (s < -1.0e-8f || s > 1.0e-8f))
                s = 0.0f;
}
} // namespace

//==============================================================================
void HalfBandOversampler::prepare()
{
    // The framework's two-times stage at maximum quality.
    design (chains, 0, 0.10f * 0.5f, -90.0f);
    design (chains, 4, 0.12f * 0.5f, -75.0f);
    for (auto& run : runs)
        run.assign ((size_t) (4 * runLength), 0.0f);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : chains.states)
        std::fill (std::begin (stage), std::end (stage), 0.0f);
    chains.delayLeft = chains.delayRight = 0.0f;
}

void HalfBandOversampler::process (float* left, float* right, int numSamples, Shaper shaper) noexcept
{
    // Run k is upsampled beside the downsampling of run k - 1, whose output overwrites only samples already read.
    int pendingStart = 0, pendingLength = 0;
    size_t fresh = 0;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - start);
        upsampleAndDownsample (chains, left + start, right + start, runs[fresh].data(), length, left + pendingStart,
                               right + pendingStart, runs[1 - fresh].data(), pendingLength);
        shaper (runs[fresh].data(), 4 * length);
        pendingStart  = start;
        pendingLength = length;
        fresh         = 1 - fresh;
    }
    upsampleAndDownsample (chains, nullptr, nullptr, nullptr, 0, left + pendingStart, right + pendingStart,
                           runs[1 - fresh].data(), pendingLength);

    // The framework snaps its states once per block.
    snapStatesToZero (chains);
}
} // namespace Tolvane
