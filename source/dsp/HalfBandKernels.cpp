// The half-band oversampler's allpass chains, compiled for every target Highway offers and dispatched at run
// time. The lanes are vectors of the compiler's, held in what each target's registers give. Every lane performs
// the framework's sequence (separate multiplies and adds, and this file is compiled without contraction), so
// every target gives the framework's bits.
//
// Two register forms, by measurement (the oversampling benchmark, 512-sample blocks): with AVX2 and AVX-512 all
// eight chains in one 8-lane vector run the filters about 15 % faster on AVX-512 than two 4-lane vectors, and no
// slower on AVX2; with SSE the 8-lane form spills out of the 16 registers and runs at a third of the speed.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/HalfBandKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/HalfBandKernels.h"

#include <algorithm>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace Tolvane
{
namespace HWY_NAMESPACE
{
using Quad  = float __attribute__ ((vector_size (16)));
using Eight = float __attribute__ ((vector_size (32)));

constexpr int numStages = HalfBandChains::numStages;

/** One first-order allpass on every lane, the framework's sequence, in place. Vectors pass by reference: a
    32-byte vector by value would change the calling convention between the targets. */
template <typename Vector>
inline void allpass (const Vector& a, Vector& s, Vector& x) noexcept
{
    const auto y = a * x + s;
    s            = x - a * y;
    x            = y;
}

/** The down direction's output: the mean of the direct path now and the delayed path a sample ago. */
inline void emitDown (float& delayLeft, float& delayRight, float* downLeft, float* downRight, size_t i,
                      float directLeft, float delayedLeft, float directRight, float delayedRight) noexcept
{
    downLeft[i]  = (delayLeft + directLeft) * 0.5f;
    downRight[i] = (delayRight + directRight) * 0.5f;
    delayLeft    = delayedLeft;
    delayRight   = delayedRight;
}

//==============================================================================
/** Up in one 4-lane vector through four stages, down in another through three. */
struct FourLanes
{
    Quad upA[numStages], upS[numStages], downA[numStages - 1], downS[numStages - 1];
    float delayLeft, delayRight;

    explicit FourLanes (const HalfBandChains& c) noexcept : delayLeft (c.delayLeft), delayRight (c.delayRight)
    {
        for (int n = 0; n < numStages; ++n)
        {
            std::memcpy (&upA[n], c.coefficients[n], sizeof (Quad));
            std::memcpy (&upS[n], c.states[n], sizeof (Quad));
        }
        for (int n = 0; n + 1 < numStages; ++n)
        {
            std::memcpy (&downA[n], c.coefficients[n] + 4, sizeof (Quad));
            std::memcpy (&downS[n], c.states[n] + 4, sizeof (Quad));
        }
    }

    void storeTo (HalfBandChains& c) const noexcept
    {
        for (int n = 0; n < numStages; ++n)
            std::memcpy (c.states[n], &upS[n], sizeof (Quad));
        for (int n = 0; n + 1 < numStages; ++n)
            std::memcpy (c.states[n] + 4, &downS[n], sizeof (Quad));
        c.delayLeft  = delayLeft;
        c.delayRight = delayRight;
    }

    template <bool upsampling, bool downsampling>
    void step (const float* upLeft, const float* upRight, float* upsampled, float* downLeft, float* downRight,
               const float* toDownsample, size_t i) noexcept
    {
        if (upsampling)
        {
            Quad x { upLeft[i], upLeft[i], upRight[i], upRight[i] };
            for (int n = 0; n + 1 < numStages; ++n)
                allpass (upA[n], upS[n], x);

            // Only the direct path has the last stage: lanes 0 and 2 take its result.
            auto y = x;
            allpass (upA[numStages - 1], upS[numStages - 1], y);
            x = __builtin_shufflevector (y, x, 0, 5, 2, 7);
            std::memcpy (upsampled + 4 * i, &x, sizeof (x));
        }

        if (downsampling)
        {
            Quad x;
            std::memcpy (&x, toDownsample + 4 * i, sizeof (x));
            for (int n = 0; n + 1 < numStages; ++n)
                allpass (downA[n], downS[n], x);

            emitDown (delayLeft, delayRight, downLeft, downRight, i, x[0], x[1], x[2], x[3]);
        }
    }

    template <bool upsampling>
    void restoreIdleSide (const FourLanes&) noexcept
    {
        // An idle side did not run.
    }
};

//==============================================================================
/** Up in lanes 0-3 and down in lanes 4-7 of one vector, four stages; the fourth runs on every lane, but only the
    up direction's direct paths keep its result (the other paths have three stages). */
struct EightLanes
{
    Eight a[numStages], s[numStages];
    float delayLeft, delayRight;

    explicit EightLanes (const HalfBandChains& c) noexcept : delayLeft (c.delayLeft), delayRight (c.delayRight)
    {
        for (int n = 0; n < numStages; ++n)
        {
            std::memcpy (&a[n], c.coefficients[n], sizeof (Eight));
            std::memcpy (&s[n], c.states[n], sizeof (Eight));
        }
    }

    void storeTo (HalfBandChains& c) const noexcept
    {
        for (int n = 0; n < numStages; ++n)
            std::memcpy (c.states[n], &s[n], sizeof (Eight));
        c.delayLeft  = delayLeft;
        c.delayRight = delayRight;
    }

    template <bool upsampling, bool downsampling>
    void step (const float* upLeft, const float* upRight, float* upsampled, float* downLeft, float* downRight,
               const float* toDownsample, size_t i) noexcept
    {
        // An idle side's lanes run on zeros; restoreIdleSide puts their states back.
        const auto l = upsampling ? upLeft[i] : 0.0f, r = upsampling ? upRight[i] : 0.0f;
        const Quad upper { l, l, r, r };
        Quad lower {};
        if (downsampling)
            std::memcpy (&lower, toDownsample + 4 * i, sizeof (lower));

        Eight x = __builtin_shufflevector (upper, lower, 0, 1, 2, 3, 4, 5, 6, 7);
        for (int n = 0; n + 1 < numStages; ++n)
            allpass (a[n], s[n], x);

        // Only the up direction's direct path has the last stage: lanes 0 and 2 take its result.
        auto y = x;
        allpass (a[numStages - 1], s[numStages - 1], y);
        x = __builtin_shufflevector (y, x, 0, 9, 2, 11, 12, 13, 14, 15);

        if (upsampling)
        {
            const Quad out = __builtin_shufflevector (x, x, 0, 1, 2, 3);
            std::memcpy (upsampled + 4 * i, &out, sizeof (out));
        }

        if (downsampling)
        {
            emitDown (delayLeft, delayRight, downLeft, downRight, i, x[4], x[5], x[6], x[7]);
        }
    }

    /** After a run of one side alone: the other side's lanes get their states from before it. */
    template <bool upsampling>
    void restoreIdleSide (const EightLanes& before) noexcept
    {
        for (int n = 0; n < numStages; ++n)
            s[n] = upsampling ? __builtin_shufflevector (s[n], before.s[n], 0, 1, 2, 3, 12, 13, 14, 15)
                              : __builtin_shufflevector (before.s[n], s[n], 0, 1, 2, 3, 12, 13, 14, 15);
    }
};

//==============================================================================
template <bool upsampling, bool downsampling, typename Registers>
void runLoop (Registers& r, const float* upLeft, const float* upRight, float* upsampled, float* downLeft,
              float* downRight, const float* toDownsample, size_t begin, size_t end) noexcept
{
    const auto before = r;
    for (auto i = begin; i < end; ++i)
        r.template step<upsampling, downsampling> (upLeft, upRight, upsampled, downLeft, downRight, toDownsample, i);

    if (upsampling != downsampling)
        r.template restoreIdleSide<upsampling> (before);
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
using Registers = EightLanes;
#else
using Registers = FourLanes;
#endif

void UpsampleAndDownsampleImpl (HalfBandChains& chains, const float* upLeft, const float* upRight, float* upsampled,
                                int upLength, float* downLeft, float* downRight, const float* toDownsample,
                                int downLength)
{
    Registers r (chains);
    const auto both = (size_t) std::min (upLength, downLength);
    runLoop<true, true> (r, upLeft, upRight, upsampled, downLeft, downRight, toDownsample, 0, both);
    if ((size_t) upLength > both)
        runLoop<true, false> (r, upLeft, upRight, upsampled, nullptr, nullptr, nullptr, both, (size_t) upLength);
    if ((size_t) downLength > both)
        runLoop<false, true> (r, nullptr, nullptr, nullptr, downLeft, downRight, toDownsample, both, (size_t) downLength);
    r.storeTo (chains);
}
} // namespace HWY_NAMESPACE
} // namespace Tolvane
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tolvane
{
HWY_EXPORT (UpsampleAndDownsampleImpl);

void upsampleAndDownsample (HalfBandChains& chains, const float* upLeft, const float* upRight, float* upsampled,
                            int upLength, float* downLeft, float* downRight, const float* toDownsample,
                            int downLength) noexcept
{
    HWY_DYNAMIC_DISPATCH (UpsampleAndDownsampleImpl)
    (chains, upLeft, upRight, upsampled, upLength, downLeft, downRight, toDownsample, downLength);
}
} // namespace Tolvane
#endif
