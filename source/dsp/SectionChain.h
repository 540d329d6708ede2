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

    /** A change of stereo domain between the first and the second section pair, in single precision as a separate
        decode or encode would round it. */
    enum class Crossing
    {
        none,
        midSideToLeftRight, // left = mid + side, right = mid - side
        leftRightToMidSide  // mid = left / 2 + right / 2, side = left / 2 - right / 2
    };

    /** Appends a section pair; at most two. */
    void add (FilterSection& leftSection, FilterSection& rightSection, Lanes lanes = Lanes::both) noexcept;

    /** Sets the crossing between the two section pairs (stereo streams only). */
    void crossBetween (Crossing newCrossing) noexcept { crossing = newCrossing; }

    /** Filters samples start to start + length of the inputs into the outputs; the right channel is null for a
        mono stream. Output must not alias input: a run whose states turn non-finite is redone from the input.
        Both channels of the same shape run on the vector cascade, which holds the states only for the call. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start, int length,
                  StereoCascade& cascade) noexcept;

private:
    void processPlain (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int start,
                       int length) noexcept;
    void runSections (size_t firstSection, size_t endSection, bool leftChannel, const float* input, float* output,
                      int from, int to) noexcept;
    void setUpCrossing (StereoCascade& cascade) const noexcept;
    void cross (float* outLeft, float* outRight, int from, int to) const noexcept;

    /** Each channel's weights of itself and of the other channel at the crossing. */
    struct CrossingWeights
    {
        std::array<double, 2> self, other;
    };
    CrossingWeights crossingWeights() const noexcept;

    bool filtersLeft (size_t section) const noexcept { return lanes[section] != Lanes::secondOnly; }
    bool filtersRight (size_t section) const noexcept { return lanes[section] != Lanes::firstOnly; }

    std::array<FilterSection*, 2> left {}, right {};
    std::array<Lanes, 2> lanes {};
    int numSections   = 0;
    Crossing crossing = Crossing::none;
};
} // namespace Tolvane
