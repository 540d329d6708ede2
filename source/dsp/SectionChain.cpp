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
    auto sameShape = true;
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        numStages += left[s]->numStages;
        sameShape = sameShape && left[s]->numStages == right[s]->numStages;
    }

    if (numStages == 0)
    {
        if (inLeft != outLeft)
            std::copy (inLeft + start, inLeft + start + length, outLeft + start);
        if (inRight != nullptr && inRight != outRight)
            std::copy (inRight + start, inRight + start + length, outRight + start);
        return;
    }

    if (inRight == nullptr || ! sameShape)
    {
        processPlain (inLeft, inRight, outLeft, outRight, start, length);
        return;
    }

    cascade.numStages = numStages;
    auto lane         = (size_t) 0;
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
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
                cascade.idle[lane][channel] = pair[channel] == &identity ? 1.0 : 0.0;
            }
        }
    }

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
    const auto end = start + length;

    for (int subBlock = start; subBlock < end; subBlock += subBlockSize)
    {
        const auto subBlockEnd = juce::jmin (end, subBlock + subBlockSize);

        for (int i = subBlock; i < subBlockEnd; ++i)
        {
            auto sample = inLeft[i];
            for (size_t s = 0; s < (size_t) numSections; ++s)
                if (filtersLeft (s))
                    sample = left[s]->processSample (sample);
            outLeft[i] = sample;
        }

        if (inRight != nullptr)
        {
            for (int i = subBlock; i < subBlockEnd; ++i)
            {
                auto sample = inRight[i];
                for (size_t s = 0; s < (size_t) numSections; ++s)
                    if (filtersRight (s))
                        sample = right[s]->processSample (sample);
                outRight[i] = sample;
            }
        }

        for (size_t s = 0; s < (size_t) numSections; ++s)
        {
            left[s]->resetIfNotFinite();
            if (inRight != nullptr)
                right[s]->resetIfNotFinite();
        }
    }
}
} // namespace Tolvane
