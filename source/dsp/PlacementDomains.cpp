#include "PlacementDomains.h"

#include <cmath>

namespace Tolvane
{
namespace
{
using Domain = PlacementDomains::Domain;
using Lanes  = SectionChain::Lanes;

bool isMidSide (StereoPlacement placement) noexcept
{
    return placement == StereoPlacement::Mid || placement == StereoPlacement::Side;
}

Lanes lanesOf (StereoPlacement placement) noexcept
{
    switch (placement)
    {
        case StereoPlacement::Mid:
        case StereoPlacement::Left: return Lanes::firstOnly;
        case StereoPlacement::Side:
        case StereoPlacement::Right: return Lanes::secondOnly;
        case StereoPlacement::Stereo: break;
    }

    return Lanes::both;
}

/** The state a lane holds in a layout: none where the filter leaves the lane alone. */
double held (double state, Lanes lanes, Lanes idleWhen) noexcept
{
    return lanes == idleWhen ? 0.0 : state;
}

void moveStatePair (double& first, double& second, const PlacementDomains::Placed& from,
                    const PlacementDomains::Placed& to) noexcept
{
    auto a = held (first, from.lanes, Lanes::secondOnly);
    auto b = held (second, from.lanes, Lanes::firstOnly);

    if (from.domain == Domain::midSide)
    {
        const auto mid = a, side = b;
        a = mid + side;
        b = mid - side;
    }

    if (to.domain == Domain::midSide)
    {
        const auto left = a, right = b;
        a = 0.5 * (left + right);
        b = 0.5 * (left - right);
    }

    first  = a;
    second = b;
}

/** The magnitude of a stage's larger pole: its impulse response dies away as that to the power of time. */
double poleRadius (const BiquadCoeffs& c) noexcept
{
    const auto discriminant = c.a1 * c.a1 - 4.0 * c.a2;
    if (discriminant < 0.0)
        return std::sqrt (c.a2);

    const auto root = std::sqrt (discriminant);
    return 0.5 * std::max (std::abs (-c.a1 + root), std::abs (-c.a1 - root));
}
} // namespace

//==============================================================================
PlacementDomains::Layout PlacementDomains::Layout::of (StereoPlacement highPassPlacement,
                                                       StereoPlacement lowPassPlacement) noexcept
{
    const auto domainOf = [] (StereoPlacement placement, StereoPlacement other)
    {
        // Stereo runs alike in either domain, so it joins the other filter's.
        const auto decisive = placement == StereoPlacement::Stereo ? other : placement;
        return isMidSide (decisive) ? Domain::midSide : Domain::leftRight;
    };

    return { { domainOf (highPassPlacement, lowPassPlacement), lanesOf (highPassPlacement) },
             { domainOf (lowPassPlacement, highPassPlacement), lanesOf (lowPassPlacement) } };
}

void PlacementDomains::arrange (const Filter& highPass, const Filter& lowPass, bool stereo) noexcept
{
    // A filter that is off places nothing.
    const auto placementOf = [] (const Filter& filter)
    { return filter.runs ? filter.placement.getTarget() : StereoPlacement::Stereo; };

    const auto steady = stereo && ! highPass.placement.isFading() && ! lowPass.placement.isFading();
    const auto wanted = steady ? Layout::of (placementOf (highPass), placementOf (lowPass)) : Layout {};

    if (moveStates (highPass, layout.highPass, wanted.highPass))
        highPass.placement.holdFor (settlingSamples (highPass.first));
    if (moveStates (lowPass, layout.lowPass, wanted.lowPass))
        lowPass.placement.holdFor (settlingSamples (lowPass.first));
    layout = wanted;
}

void PlacementDomains::process (const Filter& highPass, const Filter& lowPass, const float* inLeft,
                                const float* inRight, float* outLeft, float* outRight, float* scratchLeft,
                                float* scratchRight, int start, int length, StereoCascade& cascade) const noexcept
{
    if (layout == Layout {})
    {
        processMixed (highPass, lowPass, inLeft, inRight, outLeft, outRight, scratchLeft, scratchRight, start, length,
                      cascade);
        return;
    }

    // Both filters run as one chain, as in stereo: encoded first when the high-pass runs on mid and side, decoded
    // last when the low-pass does, and crossing from one domain to the other between them when they differ.
    const auto encoded = layout.highPass.domain == Domain::midSide;
    const auto decoded = layout.lowPass.domain == Domain::midSide;
    SectionChain chain;
    if (highPass.runs)
        chain.add (highPass.first, highPass.second, layout.highPass.lanes);
    if (lowPass.runs)
        chain.add (lowPass.first, lowPass.second, layout.lowPass.lanes);
    if (encoded != decoded)
        chain.crossBetween (encoded ? SectionChain::Crossing::midSideToLeftRight
                                    : SectionChain::Crossing::leftRightToMidSide);

    if (encoded)
    {
        encode (inLeft, inRight, scratchLeft, scratchRight, start, length);
        inLeft  = scratchLeft;
        inRight = scratchRight;
    }

    // Never in place: a run that turns non-finite is redone from its input.
    chain.process (inLeft, inRight, outLeft, outRight, start, length, cascade);

    if (decoded)
        decode (outLeft, outRight, outLeft, outRight, start, length);
}

void PlacementDomains::processMixed (const Filter& highPass, const Filter& lowPass, const float* inLeft,
                                     const float* inRight, float* outLeft, float* outRight, float* scratchLeft,
                                     float* scratchRight, int start, int length, StereoCascade& cascade) noexcept
{
    // Each filter runs on left and right and places its own change, so the high-pass's placed output is the
    // low-pass's input.
    if (highPass.runs)
    {
        SectionChain chain;
        chain.add (highPass.first, highPass.second);
        chain.process (inLeft, inRight, scratchLeft, scratchRight, start, length, cascade);
        highPass.placement.placeChange (inLeft, inRight, scratchLeft, scratchRight, start, length);
        inLeft  = scratchLeft;
        inRight = scratchRight;
    }

    SectionChain chain;
    if (lowPass.runs)
        chain.add (lowPass.first, lowPass.second);

    chain.process (inLeft, inRight, outLeft, outRight, start, length, cascade);
    lowPass.placement.placeChange (inLeft, inRight, outLeft, outRight, start, length);
}

bool PlacementDomains::moveStates (const Filter& filter, const Placed& from, const Placed& to) noexcept
{
    if (from == to)
        return false;

    for (size_t k = 0; k < (size_t) FilterSection::maxStages; ++k)
    {
        moveStatePair (filter.first.stages[k].z1, filter.second.stages[k].z1, from, to);
        moveStatePair (filter.first.stages[k].z2, filter.second.stages[k].z2, from, to);
    }

    return from.lanes != Lanes::both;
}

int PlacementDomains::settlingSamples (const FilterSection& section) noexcept
{
    const auto longest = (int) (0.25 * section.sampleRate);

    auto radius = 0.0;
    for (size_t k = 0; k < (size_t) section.numStages; ++k)
        radius = std::max (radius, poleRadius (section.stages[k].coeffs));

    if (radius <= 0.0)
        return 0;

    if (radius >= 1.0)
        return longest;

    return std::min (longest, (int) std::ceil (std::log (1.0e-3) / std::log (radius)));
}

//==============================================================================
void PlacementDomains::encode (const float* left, const float* right, float* mid, float* side, int start,
                               int length) noexcept
{
    for (auto i = start; i < start + length; ++i)
    {
        const auto l = left[i], r = right[i];
        // Halving first cannot overflow; it is exact, so each result is rounded once.
        mid[i]  = 0.5f * l + 0.5f * r;
        side[i] = 0.5f * l - 0.5f * r;
    }
}

void PlacementDomains::decode (const float* mid, const float* side, float* left, float* right, int start,
                               int length) noexcept
{
    for (auto i = start; i < start + length; ++i)
    {
        const auto m = mid[i], s = side[i];
        left[i]  = m + s;
        right[i] = m - s;
    }
}
} // namespace Tolvane
