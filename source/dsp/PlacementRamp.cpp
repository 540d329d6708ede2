/*
 * Limits a filter's effect to one part of a stereo signal by weighting left and right through a 2
 * by 2 matrix, and crossfades between two such matrices when the placement changes. setTarget
 * starts a fade, advance writes one fade amount for each sample of the coming chunk, and
 * placeChange and placeBand then read those amounts, so advance has to run first. In a chunk
 * without a fade they leave the matrices aside and branch on the target directly.
 */
#include "PlacementRamp.h"

namespace Tolvane
{
//==============================================================================
PlacementRamp::Matrix PlacementRamp::Matrix::of (StereoPlacement placement) noexcept
{
    switch (placement)
    {
        case StereoPlacement::Stereo: return { 1.0, 0.0, 0.0, 1.0 };
        case StereoPlacement::Mid: return { 0.5, 0.5, 0.5, 0.5 };
        case StereoPlacement::Side: return { 0.5, -0.5, -0.5, 0.5 };
        case StereoPlacement::Left: return { 1.0, 0.0, 0.0, 0.0 };
        case StereoPlacement::Right: return { 0.0, 0.0, 0.0, 1.0 };
    }

    // Reached only by a value outside the enumerators; the member defaults form the identity,
    // which acts like Stereo.
    return {};
}

PlacementRamp::Matrix PlacementRamp::Matrix::towards (const Matrix& other, double amount) const noexcept
{
    const auto mix = [amount] (double a, double b) { return a + (b - a) * amount; };
    return { mix (ll, other.ll), mix (lr, other.lr), mix (rl, other.rl), mix (rr, other.rr) };
}

//==============================================================================
void PlacementRamp::prepare (int rampSteps, int maxBlockSize)
{
    fade.reset (rampSteps);
    fadeAmounts.assign ((size_t) maxBlockSize, 0.0f);
    jumpToTarget();
}

void PlacementRamp::setTarget (StereoPlacement placement) noexcept
{
    if (placement == target)
        return;

    // A change in the middle of a crossfade starts from where that one has got to.
    from   = from.towards (to, (double) fade.getCurrentValue());
    // The old matrix and fade value had to be read before this overwrites them. A change from
    // Stereo to Mid caught at 0.5 leaves from at { 0.75, 0.25, 0.25, 0.75 }, so the sound does not
    // jump.
    to     = Matrix::of (placement);
    target = placement;
    // The ramp's target is normally 1 already, and JUCE ignores a target equal to the present one,
    // so it must go back to 0 first.
    fade.setCurrentAndTargetValue (0.0f);
    fade.setTargetValue (1.0f);
}

void PlacementRamp::jumpToTarget() noexcept
{
    from = to = Matrix::of (target);
    fade.setCurrentAndTargetValue (1.0f);
    holdSamples     = 0;
    fadingThisChunk = false;
}

void PlacementRamp::holdFor (int numSamples) noexcept
{
    holdSamples = juce::jmax (holdSamples, numSamples);
}

void PlacementRamp::advance (int numSamples) noexcept
{
    // Taken before the ramp steps, so the chunk in which a fade ends still counts as fading; its
    // samples past the end get 1.
    fadingThisChunk = fade.isSmoothing();
    if (! fadingThisChunk)
    {
        // A hold also runs down while nothing fades, so a later fade waits only for what is left
        // of it.
        holdSamples = juce::jmax (0, holdSamples - numSamples);
        from        = to;
        return;
    }

    jassert (numSamples <= (int) fadeAmounts.size());
    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        // A held sample repeats the current amount without using up a ramp step. A hold of 3
        // before a fresh 4-step fade gives 0, 0, 0, 0.25, 0.5 over five samples.
        if (holdSamples > 0)
        {
            --holdSamples;
            fadeAmounts[i] = fade.getCurrentValue();
        }
        else
        {
            fadeAmounts[i] = fade.getNextValue();
        }
    }
}

PlacementRamp::Matrix PlacementRamp::matrixAt (int sample) const noexcept
{
    // The index counts from the start of the chunk, and the amounts are current only if that chunk
    // was fading.
    return from.towards (to, (double) fadeAmounts[(size_t) sample]);
}

//==============================================================================
void PlacementRamp::placeChange (const float* inputLeft, const float* inputRight, float* filteredLeft,
                                 float* filteredRight, int start, int length) const noexcept
{
    const auto end = start + length;

    if (fadingThisChunk)
    {
        for (int i = start; i < end; ++i)
        {
            const auto m           = matrixAt (i);
            const auto changeLeft  = (double) filteredLeft[i] - (double) inputLeft[i];
            const auto changeRight = (double) filteredRight[i] - (double) inputRight[i];
            filteredLeft[i]        = (float) ((double) inputLeft[i] + (m.ll * changeLeft + m.lr * changeRight));
            filteredRight[i]       = (float) ((double) inputRight[i] + (m.rl * changeLeft + m.rr * changeRight));
        }
        return;
    }

    // Settled placements take the untouched part straight from the input, so Left and Right return
    // the other channel bit for bit.
    switch (target)
    {
        case StereoPlacement::Stereo: return;
        case StereoPlacement::Left: std::copy (inputRight + start, inputRight + end, filteredRight + start); return;
        case StereoPlacement::Right: std::copy (inputLeft + start, inputLeft + end, filteredLeft + start); return;
        case StereoPlacement::Mid:
            // The filtered mid joins the input's side. Input (1, 0) filtered to (0.5, 0) has mid
            // 0.25 and side 0.5, giving (0.75, -0.25), just as the Mid matrix does with the change
            // (-0.5, 0).
            for (int i = start; i < end; ++i)
            {
                const auto mid   = 0.5 * ((double) filteredLeft[i] + (double) filteredRight[i]);
                const auto side  = 0.5 * ((double) inputLeft[i] - (double) inputRight[i]);
                filteredLeft[i]  = (float) (mid + side);
                filteredRight[i] = (float) (mid - side);
            }
            return;
        case StereoPlacement::Side:
            for (int i = start; i < end; ++i)
            {
                const auto mid   = 0.5 * ((double) inputLeft[i] + (double) inputRight[i]);
                const auto side  = 0.5 * ((double) filteredLeft[i] - (double) filteredRight[i]);
                filteredLeft[i]  = (float) (mid + side);
                filteredRight[i] = (float) (mid - side);
            }
            return;
    }
}

void PlacementRamp::placeBand (float* left, float* right, int numSamples) const noexcept
{
    // The band is itself the change, so the matrix applies to it directly and no input is needed.
    // A settled band of (1, 0) becomes (0.5, 0.5) for Mid and (0.5, -0.5) for Side.
    if (fadingThisChunk)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = matrixAt (i);
            const auto l = (double) left[i], r = (double) right[i];
            left[i]  = (float) (m.ll * l + m.lr * r);
            right[i] = (float) (m.rl * l + m.rr * r);
        }
        return;
    }

    switch (target)
    {
        case StereoPlacement::Stereo: return;
        case StereoPlacement::Left: std::fill (right, right + numSamples, 0.0f); return;
        case StereoPlacement::Right: std::fill (left, left + numSamples, 0.0f); return;
        case StereoPlacement::Mid:
            for (int i = 0; i < numSamples; ++i)
                left[i] = right[i] = (float) (0.5 * ((double) left[i] + (double) right[i]));
            return;
        case StereoPlacement::Side:
            for (int i = 0; i < numSamples; ++i)
            {
                const auto side = (float) (0.5 * ((double) left[i] - (double) right[i]));
                left[i]         = side;
                right[i]        = -side;
            }
            return;
    }
}
} // namespace Tolvane
