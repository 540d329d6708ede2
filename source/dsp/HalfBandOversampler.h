#pragma once

#include "HalfBandKernels.h"

#include <array>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** 2x up- and downsampling of a stereo signal through polyphase half-band allpass filters: the framework's
    maximum-quality IIR design (transition 0.05 at -90 dB up, 0.06 at -75 dB down) with the same coefficients
    and the same arithmetic, so its output is the framework oversampler's bit for bit.

    The framework runs each allpass chain on its own, one channel after the other, and each stage's recursion
    (an add, a multiply and a subtract a sample) bounds it. Here the signal goes through in short runs, and the
    downsampling of one run shares a loop with the upsampling of the next: all eight chains (two paths of two
    channels in two directions) sit in the lanes of one vector, states in registers for the whole run.
*/
class HalfBandOversampler
{
public:
    //==============================================================================
    /** Designs the filters and allocates its work buffers. */
    void prepare();

    /** Clears the filters' states. */
    void reset() noexcept;

    /** True once prepare has given it room. */
    bool isPrepared() const noexcept { return ! runs[0].empty(); }

    //==============================================================================
    /** Shapes samples in place, each on its own (their order is not the signal's). */
    using Shaper = void (*) (float* samples, int numSamples) noexcept;

    /** Runs numSamples of both channels (which may be the same buffer) up to 2x, through the shaper there, and
        back down, in place. */
    void process (float* left, float* right, int numSamples, Shaper shaper) noexcept;

private:
    HalfBandChains chains;
    std::array<std::vector<float>, 2> runs; // the upsampled signal of a run, four floats a sample
};
} // namespace Tolvane
