#pragma once

#include <array>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** 2x up- and downsampling of a stereo signal through polyphase half-band allpass filters: the framework's
    maximum-quality IIR design (transition 0.05 at -90 dB up, 0.06 at -75 dB down) with the same coefficients
    and the same arithmetic, so its output is the framework oversampler's bit for bit.

    The framework runs each allpass chain on its own, one channel after the other. Here the four chains of a
    direction (left direct, left delayed, right direct, right delayed) sit in the four lanes of one vector of
    the compiler's (four floats fit every target's registers, so one form serves them all), and one pass of
    the stage loop moves all of them: lane k of stage n computes exactly y = a x + s, s = x - a y, the
    framework's sequence. The up direction's direct path has one stage more than its delayed one; that stage
    runs on all four lanes and its result is kept on the two direct lanes alone.

    Each stage's recursion (an add, a multiply and a subtract a sample) bounds a direction on its own, so the
    signal goes through in short runs and the downsampling of one run shares its loop with the upsampling of
    the next: two independent recursions in flight, with the states in registers for the whole run.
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

    //==============================================================================
    /** Left direct, left delayed, right direct, right delayed. */
    using Lanes = float __attribute__ ((vector_size (16)));

    /** The framework's design at maximum quality has these many allpass stages per path. */
    static constexpr int upStages   = 4; // the direct path's; the delayed path has one fewer
    static constexpr int downStages = 3; // both paths'

    /** One direction's allpass chains, stage by stage (lanes of a delayed stage that does not exist hold 0). */
    template <int numStages>
    struct Chains
    {
        std::array<Lanes, numStages> coefficients {};
        std::array<Lanes, numStages> states {};
    };

private:
    Chains<upStages> up;
    Chains<downStages> down;
    float delayLeft = 0.0f, delayRight = 0.0f;
    std::array<std::vector<Lanes>, 2> runs; // the upsampled signal of a run, one vector a sample

    void upsampleAndDownsample (const float* upLeft, const float* upRight, Lanes* upsampled, int upLength,
                                float* downLeft, float* downRight, const Lanes* toDownsample, int downLength) noexcept;
};
} // namespace Tolvane
