#pragma once

#include "FilterParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Tolvane
{
//==============================================================================
/** Where one filter's work lands in a stereo signal, with a crossfade when the placement changes.

    Used where the filter runs on left and right (while a placement crossfades, for mono and in linear phase; a
    settled placement runs in its own domain, see PlacementDomains): the placement decides which part of the
    filter's change reaches the output. Filters are linear and alike on both channels, so filtering the mid
    (L + R) / 2 is the mean of the filtered channels, and the decode back to left and right is exact: a filter on
    the mid leaves the side as it was. Running on left and right keeps the states continuous, so a change of
    placement is a crossfade of two ways of mixing the same signals.
*/
class PlacementRamp
{
public:
    //==============================================================================
    /** Allocates the per-sample crossfade for blocks of up to maxBlockSize samples. */
    void prepare (int rampSteps, int maxBlockSize);

    /** Starts a crossfade to a new placement; the same placement leaves a running one alone. */
    void setTarget (StereoPlacement placement) noexcept;

    /** Ends any crossfade at the target. */
    void jumpToTarget() noexcept;

    /** Keeps any crossfade from moving for the next numSamples samples (a longer hold already running stays):
        the time a filter that has just begun running on a lane needs before its output there is true. */
    void holdFor (int numSamples) noexcept;

    /** True while a crossfade is under way or waits to start. */
    bool isFading() const noexcept { return fade.isSmoothing(); }

    StereoPlacement getTarget() const noexcept { return target; }

    //==============================================================================
    /** Steps the crossfade over the next chunk; call once per chunk before placing it. */
    void advance (int numSamples) noexcept;

    /** True when the chunk last advanced over sits wholly at "Stereo": the filter's output is the output. */
    bool isPlainStereo() const noexcept { return ! fadingThisChunk && target == StereoPlacement::Stereo; }

    /** Turns a filter's output into the placed output for samples start to start + length of the chunk:
        filtered = input + placed (filtered - input). */
    void placeChange (const float* inputLeft, const float* inputRight, float* filteredLeft, float* filteredRight,
                      int start, int length) const noexcept;

    /** Keeps the part of a removed band that the placement removes, for the first numSamples of the chunk. */
    void placeBand (float* left, float* right, int numSamples) const noexcept;

private:
    /** out = M (left, right), row by row. */
    struct Matrix
    {
        double ll = 1.0, lr = 0.0, rl = 0.0, rr = 1.0;

        static Matrix of (StereoPlacement placement) noexcept;
        Matrix towards (const Matrix& other, double amount) const noexcept;
    };

    Matrix matrixAt (int sample) const noexcept;

    using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    StereoPlacement target = StereoPlacement::Stereo;
    Matrix from, to;
    LinearRamp fade;
    std::vector<float> fadeAmounts;
    int holdSamples      = 0;
    bool fadingThisChunk = false;
};
} // namespace Tolvane
