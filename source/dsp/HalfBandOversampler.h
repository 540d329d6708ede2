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
    framework's sequence. When the direct path has one stage more than the delayed one, that last stage runs
    on the two direct lanes alone.
*/
class HalfBandOversampler
{
public:
    static constexpr int maxStages = 16;

    //==============================================================================
    /** Designs the filters and allocates its work buffers. */
    void prepare();

    /** Clears the filters' states. */
    void reset() noexcept;

    /** True once prepare has given it room. */
    bool isPrepared() const noexcept { return ! upLeft.empty(); }

    //==============================================================================
    /** Shapes the samples of one channel in place. */
    using Shaper = void (*) (float* samples, int numSamples) noexcept;

    /** Runs numSamples of both channels (which may be the same buffer) up to 2x, through the shaper there, and
        back down, in place. Short runs keep the upsampled signal in the cache and let the processor overlap
        the up- and downsampling filters, whose recursions bound each on its own. */
    void process (float* left, float* right, int numSamples, Shaper shaper) noexcept;

private:
    /** Left direct, left delayed, right direct, right delayed. */
    using Lanes = float __attribute__ ((vector_size (16)));

    /** One direction's allpass chains, stage by stage. */
    struct Chains
    {
        int pairedStages = 0;     // stages that run on all four lanes
        bool extraDirect = false; // the direct path's last stage, on lanes 0 and 2 alone
        std::array<Lanes, maxStages> coefficients {};
        std::array<Lanes, maxStages> states {};

        void design (float transitionWidth, float stopbandDb);
        Lanes run (Lanes lanes) noexcept;
        void clearStates() noexcept;
        void snapStatesToZero() noexcept;
    };

    Chains up, down;
    float delayLeft = 0.0f, delayRight = 0.0f;
    std::vector<float> upLeft, upRight;

    void upsample (const float* left, const float* right, int numSamples) noexcept;
    void downsample (float* left, float* right, int numSamples) noexcept;
};
} // namespace Tolvane
