/*
 * Runs a stereo signal through a series of filter sections, by preference as one flat cascade of
 * paired stages, otherwise sample by sample. process copies coefficients and states into the
 * cascade, runs it, and writes the states back only on success, so a failed run can be repeated by
 * processPlain from the same starting point. Between two sections the channels can also be
 * converted from left/right to mid/side or back, and both paths take the weights for that from
 * crossingWeights.
 */
#include "SectionChain.h"

namespace Tolvane
{
namespace
{
// A state that turns non-finite is caught within this many samples.
constexpr int subBlockSize = 32;

// What a channel that a section leaves alone runs in its lane: an identity stage at rest.
const FilterSection::Stage identity {};
} // namespace

// Sections run in the order they are added. Only their addresses are kept, so they must outlive
// the chain, and processing changes their states.
void SectionChain::add (FilterSection& leftSection, FilterSection& rightSection, Lanes sectionLanes) noexcept
{
    jassert (numSections < (int) left.size());
    left[(size_t) numSections]  = &leftSection;
    right[(size_t) numSections] = &rightSection;
    lanes[(size_t) numSections] = sectionLanes;
    ++numSections;
}

void SectionChain::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start,
                            int length, StereoCascade& cascade) noexcept
{
    auto numStages = 0;
    // The cascade handles stage k of both channels as a pair, so each section needs equal stage
    // counts on its two sides, even where it filters only one of them.
    auto sameShape = true;
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        numStages += left[s]->numStages;
        sameShape = sameShape && left[s]->numStages == right[s]->numStages;
    }

    if (numStages == 0)
    {
        // std::copy must not be given an output that starts inside its input, so a channel already
        // in place is skipped.
        if (inLeft != outLeft)
            std::copy (inLeft + start, inLeft + start + length, outLeft + start);
        if (inRight != nullptr && inRight != outRight)
            std::copy (inRight + start, inRight + start + length, outRight + start);
        return;
    }

    // A null right input means mono, and processPlain then leaves the right output and the right
    // sections alone.
    if (inRight == nullptr || ! sameShape)
    {
        processPlain (inLeft, inRight, outLeft, outRight, start, length);
        return;
    }

    cascade.numStages = numStages;
    auto lane         = (size_t) 0;
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        // lane keeps counting across sections: sections of 2 and 3 stages fill lanes 0 to 1 and 2
        // to 4.
        for (size_t k = 0; k < (size_t) left[s]->numStages; ++k, ++lane)
        {
            const FilterSection::Stage* pair[2] = { filtersLeft (s) ? &left[s]->stages[k] : &identity,
                                                    filtersRight (s) ? &right[s]->stages[k] : &identity };
            for (size_t channel = 0; channel < 2; ++channel)
            {
                const auto& stage           = *pair[channel];
                cascade.b0[lane][channel]   = stage.coeffs.b0;
                cascade.b1[lane][channel]   = stage.coeffs.b1;
                cascade.b2[lane][channel]   = stage.coeffs.b2;
                cascade.a1[lane][channel]   = stage.coeffs.a1;
                cascade.a2[lane][channel]   = stage.coeffs.a2;
                cascade.z1[lane][channel]   = stage.z1;
                cascade.z2[lane][channel]   = stage.z2;
                // Idleness is told by address, not by coefficients, so a real stage that happens
                // to pass its input unchanged is not marked idle.
                cascade.idle[lane][channel] = pair[channel] == &identity ? 1.0 : 0.0;
            }
        }
    }

    setUpCrossing (cascade);
    // A failed run is repeated from the input, so the outputs must not overlap the inputs here.
    if (! processCascade (cascade, inLeft + start, inRight + start, outLeft + start, outRight + start, length))
    {
        // A state turned non-finite somewhere in the run: redo it sub-block by sub-block from the sections'
        // untouched states, so exactly the sub-blocks from the poisoned one on are handled as they should be.
        processPlain (inLeft, inRight, outLeft, outRight, start, length);
        return;
    }

    lane = 0;
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        for (size_t k = 0; k < (size_t) left[s]->numStages; ++k, ++lane)
        {
            // A channel the section leaves alone ran on the shared constant identity stage, so it
            // has no state to store.
            FilterSection::Stage* pair[2] = { filtersLeft (s) ? &left[s]->stages[k] : nullptr,
                                              filtersRight (s) ? &right[s]->stages[k] : nullptr };
            for (size_t channel = 0; channel < 2; ++channel)
            {
                if (pair[channel] != nullptr)
                {
                    pair[channel]->z1 = cascade.z1[lane][channel];
                    pair[channel]->z2 = cascade.z2[lane][channel];
                }
            }
        }
    }
}

void SectionChain::processPlain (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start,
                                 int length) noexcept
{
    const auto end        = start + length;
    // A crossing lies between exactly two sections and needs both channels; in other cases all
    // sections run in one pass.
    const auto crossed    = crossing != Crossing::none && inRight != nullptr && numSections == 2;
    const auto firstCount = crossed ? (size_t) 1 : (size_t) numSections;

    // A length of 70 from 0 gives the sub-blocks 0 to 31, 32 to 63 and 64 to 69. Filter states
    // carry on from one to the next.
    for (int subBlock = start; subBlock < end; subBlock += subBlockSize)
    {
        const auto subBlockEnd = juce::jmin (end, subBlock + subBlockSize);

        runSections (0, firstCount, true, inLeft, outLeft, subBlock, subBlockEnd);
        if (inRight != nullptr)
            runSections (0, firstCount, false, inRight, outRight, subBlock, subBlockEnd);

        if (crossed)
        {
            // The second section must receive the converted channels, so it runs after the
            // crossing and works in place on the outputs.
            cross (outLeft, outRight, subBlock, subBlockEnd);
            runSections (1, 2, true, outLeft, outLeft, subBlock, subBlockEnd);
            runSections (1, 2, false, outRight, outRight, subBlock, subBlockEnd);
        }

        for (size_t s = 0; s < (size_t) numSections; ++s)
        {
            left[s]->resetIfNotFinite();
            if (inRight != nullptr)
                right[s]->resetIfNotFinite();
        }
    }
}

// Takes one channel through the sections from firstSection up to but not including endSection.
// Each sample is read before its slot is written, so input and output may be the same buffer.
void SectionChain::runSections (size_t firstSection, size_t endSection, bool leftChannel, const float* input,
                                float* output, int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        auto sample = input[i];
        for (auto s = firstSection; s < endSection; ++s)
            if (leftChannel ? filtersLeft (s) : filtersRight (s))
                sample = (leftChannel ? left : right)[s]->processSample (sample);
        // Written even when every section was skipped, which copies the input through.
        output[i] = sample;
    }
}

// The first pair weighs each channel's own sample, the second the opposite channel's. From mid
// 0.75 and side 0.25 the first set gives left 1 and right 0.5, and the other set turns these back
// into 0.75 and 0.25. Callers check for Crossing::none themselves.
SectionChain::CrossingWeights SectionChain::crossingWeights() const noexcept
{
    if (crossing == Crossing::midSideToLeftRight)
        return { { 1.0, -1.0 }, { 1.0, 1.0 } };

    return { { 0.5, -0.5 }, { 0.5, 0.5 } };
}

void SectionChain::cross (float* outLeft, float* outRight, int from, int to) const noexcept
{
    // Both products are exact and the sum is rounded once, as in the vector kernels.
    const auto [self, other] = crossingWeights();
    for (int i = from; i < to; ++i)
    {
        // Both samples are read first because each result needs the two old values.
        const auto l = (double) outLeft[i], r = (double) outRight[i];
        outLeft[i]  = (float) (self[0] * l + other[0] * r);
        outRight[i] = (float) (self[1] * r + other[1] * l);
    }
}

void SectionChain::setUpCrossing (StereoCascade& cascade) const noexcept
{
    if (crossing == Crossing::none || numSections != 2)
    {
        // No stage has this index, so none is marked for mixing.
        cascade.mixStage = -1;
        return;
    }

    // This is the lane of the second section's first stage, the same point at which processPlain
    // crosses.
    cascade.mixStage = left[0]->numStages;
    for (size_t k = 0; k < (size_t) StereoCascade::capacity; ++k)
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // The cascade belongs to the caller and may hold an earlier run's weights, so every
            // row is first set to pass its channel unchanged.
            cascade.mixSelf[k][channel]  = 1.0;
            cascade.mixOther[k][channel] = 0.0;
        }

    const auto [self, other] = crossingWeights();
    for (size_t channel = 0; channel < 2; ++channel)
    {
        cascade.mixSelf[cascade.mixStage][channel]  = self[channel];
        cascade.mixOther[cascade.mixStage][channel] = other[channel];
    }
}
} // namespace Tolvane
