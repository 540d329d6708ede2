#pragma once

#include "CascadeKernels.h"
#include "FilterSection.h"

#include <array>

namespace Tolvane
{
//==============================================================================
/** The sections one signal runs through in series, per channel: a high-pass, a low-pass or both. */
class SectionChain
{
public:
    /** Which channels a section pair filters; the other passes it unchanged, its section untouched. */
    enum class Lanes
    {
        both,
        firstOnly,
        secondOnly
    };

    /** Appends a section pair; at most two. */
    void add (FilterSection& leftSection, FilterSection& rightSection, Lanes lanes = Lanes::both) noexcept;

    /** Filters samples start to start + length of the inputs into the outputs; the right channel is null for a
        mono stream. Output may alias input. Both channels of the same shape run on the vector cascade, which
        holds the states only for the call. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start, int length,
                  StereoCascade& cascade) noexcept;

private:
    void processPlain (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start,
                       int length) noexcept;

    bool filtersLeft (size_t section) const noexcept { return lanes[section] != Lanes::secondOnly; }
    bool filtersRight (size_t section) const noexcept { return lanes[section] != Lanes::firstOnly; }

    std::array<FilterSection*, 2> left {}, right {};
    std::array<Lanes, 2> lanes {};
    int numSections = 0;
};
} // namespace Tolvane
