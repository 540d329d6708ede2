#pragma once

namespace Tolvane
{
//==============================================================================
/** The allpass chains of both directions of a 2x half-band oversampler, for the vector kernel.

    Eight lanes: up left direct, up left delayed, up right direct, up right delayed, then the same four of the
    down direction. Every lane of stage n computes y = a x + s, s = x - a y, as the framework's oversampler does.
    A path with fewer stages than numStages has coefficient 0 in the stages it lacks; such a stage would delay
    its signal by a sample, so the kernels take those lanes' signal from before it, and their states there go
    unused.
*/
struct HalfBandChains
{
    static constexpr int numLanes  = 8;
    static constexpr int numStages = 4; // the up direction's direct path; the others have 3

    alignas (32) float coefficients[numStages][numLanes] {};
    alignas (32) float states[numStages][numLanes] {};
    float delayLeft = 0.0f, delayRight = 0.0f; // the down direction's delayed outputs, one sample late
};

/** Upsamples upLength samples of upLeft and upRight into upsampled (4 floats a sample: left direct, left delayed,
    right direct, right delayed) and, in the same loop, downsamples downLength samples of toDownsample (the same
    layout) into downLeft and downRight. Either length may be 0; the two sides must not overlap, except that
    upLeft may be upRight and downLeft may be downRight (a mono stream). Best vector target of this processor. */
void upsampleAndDownsample (HalfBandChains& chains, const float* upLeft, const float* upRight, float* upsampled,
                            int upLength, float* downLeft, float* downRight, const float* toDownsample,
                            int downLength) noexcept;
} // namespace Tolvane
