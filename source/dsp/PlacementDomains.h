#pragma once

#include "FilterParams.h"
#include "FilterSection.h"
#include "PlacementRamp.h"
#include "SectionChain.h"

namespace Tolvane
{
//==============================================================================
/** Where the high-pass and the low-pass run while their placements hold still.

    A filter runs in the domain in which its placement is one channel: Mid and Side in mid/side, Left and Right in
    left/right, and there it filters only that channel. Stereo fits either domain. Two filters that fit one domain
    share it; otherwise each runs in its own, and the chain crosses from one to the other between them. Either way
    the two run as one chain, as they do in stereo. A section pair keeps its states in its filter's domain (first
    section the left or mid lane, second the right or side lane); the lane a filter leaves alone holds no state.

    While a placement crossfades, or on a mono stream, both filters run on every lane of left and right: the plain
    layout, in which PlacementRamp mixes each filter's change.
*/
class PlacementDomains
{
public:
    enum class Domain
    {
        leftRight,
        midSide
    };

    /** Where one filter runs. */
    struct Placed
    {
        Domain domain             = Domain::leftRight;
        SectionChain::Lanes lanes = SectionChain::Lanes::both;

        bool operator== (const Placed& other) const noexcept { return domain == other.domain && lanes == other.lanes; }
    };

    /** Where both run; the default is the plain layout. */
    struct Layout
    {
        Placed highPass, lowPass;

        /** The layout for two steady placements. */
        static Layout of (StereoPlacement highPassPlacement, StereoPlacement lowPassPlacement) noexcept;

        bool operator== (const Layout& other) const noexcept
        {
            return highPass == other.highPass && lowPass == other.lowPass;
        }
    };

    /** One filter's sections and placement. */
    struct Filter
    {
        FilterSection& first;
        FilterSection& second;
        PlacementRamp& placement;
        bool runs = false; // on, with stages
    };

    /** Moves the filters' states into the layout this chunk needs; call before the placements advance over it. A
        filter that did not run on a lane it now runs on starts there from rest, and its placement holds any
        crossfade until its output there has settled. */
    void arrange (const Filter& highPass, const Filter& lowPass, bool stereo) noexcept;

    /** Filters samples start to start + length of a stereo input into the output in the arranged layout, through
        the scratch pair; in the plain layout each filter's change is placed as its PlacementRamp mixes it. */
    void process (const Filter& highPass, const Filter& lowPass, const float* inLeft, const float* inRight,
                  float* outLeft, float* outRight, float* scratchLeft, float* scratchRight, int start, int length,
                  StereoCascade& cascade) const noexcept;

private:
    /** About how many samples the section's slowest pole takes to die away by 60 dB, at most a quarter second. */
    static int settlingSamples (const FilterSection& section) noexcept;

    /** mid = (left + right) / 2, side = (left - right) / 2, for samples start to start + length; in place allowed. */
    static void encode (const float* left, const float* right, float* mid, float* side, int start, int length) noexcept;

    /** left = mid + side, right = mid - side; in place allowed. */
    static void decode (const float* mid, const float* side, float* left, float* right, int start, int length) noexcept;

    static void processMixed (const Filter& highPass, const Filter& lowPass, const float* inLeft, const float* inRight,
                              float* outLeft, float* outRight, float* scratchLeft, float* scratchRight, int start,
                              int length, StereoCascade& cascade) noexcept;
    static bool moveStates (const Filter& filter, const Placed& from, const Placed& to) noexcept;

    Layout layout;
};
} // namespace Tolvane
