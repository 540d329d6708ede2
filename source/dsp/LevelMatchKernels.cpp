// The level match's meters and gain ramp, written once over Highway's portable vectors and compiled for every
// target Highway offers. Each lane performs the plain per-sample arithmetic (separate multiplies and adds, and
// this file is compiled without contraction), so every target gives the same bits.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/LevelMatchKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/LevelMatchKernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace Tolvane
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
bool MeterUnguardedImpl (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                         PowerFollowers& followers, SubBlockPowers& powers)
{
    meterGuarded (meters, sources, numSamples, weight, ceiling, followers, powers);
    return true;
}
#else
using Quad   = hn::FixedTag<float, 4>; // one lane per metered signal
using Floats = hn::Vec<Quad>;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
using Eight  = hn::FixedTag<float, 8>; // both stages of the four signals
#endif

constexpr int maxSubBlockSize = 32;

// What an unmetered signal reads: silence, whose result is masked off and whose states are not kept.
alignas (16) constexpr float silence[maxSubBlockSize] {};

HWY_INLINE hn::Mask<Quad> isFinite (Floats x)
{
    const Quad d;
    return hn::Eq (hn::Sub (x, x), hn::Zero (d)); // x - x is 0 exactly when x is finite
}

/** One stage of the K-weighting for all four signals. */
struct Stage
{
    Stage (const LevelMeters& m, int s)
        : b0 (hn::LoadU (Quad(), m.b0[s])),
          b1 (hn::LoadU (Quad(), m.b1[s])),
          b2 (hn::LoadU (Quad(), m.b2[s])),
          a1 (hn::LoadU (Quad(), m.a1[s])),
          a2 (hn::LoadU (Quad(), m.a2[s])),
          z1 (hn::LoadU (Quad(), m.z1[s])),
          z2 (hn::LoadU (Quad(), m.z2[s]))
    {
    }

    HWY_INLINE Floats run (Floats x)
    {
        const auto y = hn::Add (hn::Mul (b0, x), z1);
        z1           = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, y)), z2);
        z2           = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, y));
        return y;
    }

    Floats b0, b1, b2, a1, a2, z1, z2;
};

template <bool followUpper>
bool meterWithFollowers (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                         PowerFollowers& followers, SubBlockPowers& powers)
{
    const Quad d;
    const float* signals[LevelMeters::numSignals];
    float on[LevelMeters::numSignals];
    for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
    {
        signals[lane] = sources.signal[lane] != nullptr ? sources.signal[lane] : silence;
        on[lane]      = sources.signal[lane] != nullptr ? 1.0f : 0.0f;
    }

    const auto metered = hn::Ne (hn::LoadU (d, on), hn::Zero (d));
    const auto w       = hn::Set (d, weight);
    const auto top     = hn::Set (d, ceiling);
    Stage shelf (m, 0), highPass (m, 1);

    const auto coefficientLow  = hn::LoadU (d, followers.coefficient),
               coefficientHigh = hn::LoadU (d, followers.coefficient + 4);
    const auto complementLow   = hn::LoadU (d, followers.complement),
               complementHigh  = hn::LoadU (d, followers.complement + 4);
    auto powerLow = hn::LoadU (d, followers.power), powerHigh = hn::LoadU (d, followers.power + 4);
    auto sums = hn::Zero (d), peak = hn::Zero (d);

    // One K-weighted frame: squared, capped, summed over the channels and followed.
    auto followFrame = [&] (Floats weighed) HWY_ATTR
    {
        const auto k       = hn::IfThenElseZero (metered, weighed);
        const auto squares = hn::Min (hn::Mul (k, k), top);

        // (left + right) * weight for the dry pair and the processed pair: lanes p, p, q, q.
        const auto pq = hn::Mul (hn::Add (squares, hn::Shuffle2301 (squares)), w);
        powerLow      = hn::Add (hn::Mul (powerLow, coefficientLow), hn::Mul (complementLow, pq));
        if constexpr (followUpper)
            powerHigh = hn::Add (hn::Mul (powerHigh, coefficientHigh), hn::Mul (complementHigh, pq));
        sums = hn::Add (sums, pq);
        peak = hn::Max (peak, pq);
    };

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // Eight lanes hold both stages, the shelf of one frame beside the high-pass of the frame before (lanes 0-3
    // the shelf, 4-7 the high-pass, one signal a lane), so one step runs half the operations; each lane still
    // performs its stage's arithmetic. Step t shelves frame t and high-passes the shelf's output of frame t - 1.
    const Eight d8;
    const auto b0 = hn::Combine (d8, highPass.b0, shelf.b0), b1 = hn::Combine (d8, highPass.b1, shelf.b1);
    const auto b2 = hn::Combine (d8, highPass.b2, shelf.b2), a1 = hn::Combine (d8, highPass.a1, shelf.a1);
    const auto a2 = hn::Combine (d8, highPass.a2, shelf.a2);
    auto z1 = hn::Combine (d8, highPass.z1, shelf.z1), z2 = hn::Combine (d8, highPass.z2, shelf.z2);
    auto shelved = hn::Zero (d); // the shelf's output of the frame before

    // One step; keep picks the lanes whose state stays (the high-pass before its first frame, the shelf after
    // its last), whose output is not used.
    const auto stepBoth = [&] (Floats frame, hn::Mask<Eight> keep, bool partial) HWY_ATTR
    {
        const auto x  = hn::Combine (d8, shelved, frame);
        const auto y  = hn::Add (hn::Mul (b0, x), z1);
        const auto n1 = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, y)), z2);
        const auto n2 = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, y));
        z1            = partial ? hn::IfThenElse (keep, z1, n1) : n1;
        z2            = partial ? hn::IfThenElse (keep, z2, n2) : n2;
        shelved       = hn::LowerHalf (d, y);
        return hn::UpperHalf (d, y);
    };
    const auto upper = hn::Not (hn::FirstN (d8, 4)), lower = hn::FirstN (d8, 4);

    // The first frame has no high-pass step yet; the others each give the frame before.
    auto stepFrame = [&] (Floats frame, auto isFirst) HWY_ATTR
    {
        if constexpr (decltype (isFirst)::value)
            stepBoth (frame, upper, true);
        else
            followFrame (stepBoth (frame, upper, false));
    };
#else
    auto stepFrame = [&] (Floats frame, auto) HWY_ATTR { followFrame (highPass.run (shelf.run (frame))); };
#endif

    // Four frames at a time come from one load per signal, transposed in registers.
    auto stepFour = [&] (int i, auto isFirst) HWY_ATTR
    {
        const auto s0 = hn::LoadU (d, signals[0] + i), s1 = hn::LoadU (d, signals[1] + i);
        const auto s2 = hn::LoadU (d, signals[2] + i), s3 = hn::LoadU (d, signals[3] + i);
        const auto low01 = hn::InterleaveLower (d, s0, s1), low23 = hn::InterleaveLower (d, s2, s3);
        const auto high01 = hn::InterleaveUpper (d, s0, s1), high23 = hn::InterleaveUpper (d, s2, s3);
        stepFrame (hn::ConcatLowerLower (d, low23, low01), isFirst);
        stepFrame (hn::ConcatUpperUpper (d, low23, low01), std::false_type());
        stepFrame (hn::ConcatLowerLower (d, high23, high01), std::false_type());
        stepFrame (hn::ConcatUpperUpper (d, high23, high01), std::false_type());
    };

    int i = 0;
    if (numSamples >= 4)
    {
        stepFour (0, std::true_type());
        for (i = 4; i + 4 <= numSamples; i += 4)
            stepFour (i, std::false_type());
    }

    for (; i < numSamples; ++i)
    {
        const float frame[4] = { signals[0][i], signals[1][i], signals[2][i], signals[3][i] };
        if (i == 0)
            stepFrame (hn::LoadU (d, frame), std::true_type());
        else
            stepFrame (hn::LoadU (d, frame), std::false_type());
    }

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // The last frame's high-pass.
    followFrame (stepBoth (hn::Zero (d), lower, true));
    shelf.z1    = hn::LowerHalf (d, z1);
    shelf.z2    = hn::LowerHalf (d, z2);
    highPass.z1 = hn::UpperHalf (d, z1);
    highPass.z2 = hn::UpperHalf (d, z2);
#endif

    // A non-finite input or result anywhere in the sub-block leaves a state non-finite at its end (nothing in
    // the recursion turns it finite again), so the states alone tell whether the sub-block was clean.
    const auto allFinite = hn::And (hn::And (isFinite (shelf.z1), isFinite (shelf.z2)),
                                    hn::And (isFinite (highPass.z1), isFinite (highPass.z2)));
    if (! hn::AllTrue (d, allFinite))
        return false;

    int s = 0;
    for (const auto* stage : { &shelf, &highPass })
    {
        hn::StoreU (hn::IfThenElse (metered, stage->z1, hn::LoadU (d, m.z1[s])), d, m.z1[s]);
        hn::StoreU (hn::IfThenElse (metered, stage->z2, hn::LoadU (d, m.z2[s])), d, m.z2[s]);
        ++s;
    }

    hn::StoreU (powerLow, d, followers.power);
    hn::StoreU (powerHigh, d, followers.power + 4);

    float sum[4], top4[4];
    hn::StoreU (sums, d, sum);
    hn::StoreU (peak, d, top4);
    powers = { sum[0], sum[2], top4[0] };
    return true;
}

bool MeterUnguardedImpl (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                         PowerFollowers& followers, SubBlockPowers& powers)
{
    return followers.followUpperLanes
               ? meterWithFollowers<true> (m, sources, numSamples, weight, ceiling, followers, powers)
               : meterWithFollowers<false> (m, sources, numSamples, weight, ceiling, followers, powers);
}
#endif

void ApplyGainRampImpl (float* left, float* right, int numSamples, float startGain, float step)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto n     = (int) hn::Lanes (d);
    const auto start = hn::Set (d, startGain);
    const auto slope = hn::Set (d, step);

    int j = 0;
    for (; j + n <= numSamples; j += n)
    {
        const auto gain = hn::Add (start, hn::Mul (hn::ConvertTo (d, hn::Iota (di, j + 1)), slope));
        hn::StoreU (hn::Mul (hn::LoadU (d, left + j), gain), d, left + j);
        if (right != nullptr)
            hn::StoreU (hn::Mul (hn::LoadU (d, right + j), gain), d, right + j);
    }

    for (; j < numSamples; ++j)
    {
        const auto gain = startGain + (float) (j + 1) * step;
        left[j] *= gain;
        if (right != nullptr)
            right[j] *= gain;
    }
}
} // namespace HWY_NAMESPACE
} // namespace Tolvane
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tolvane
{
namespace
{
/** One K-weighting stage of one signal: a non-finite input gives 0 and leaves the state alone; a stage that
    produces a non-finite value gives 0 and restarts from rest. */
float guardedStage (float b0, float b1, float b2, float a1, float a2, float& z1, float& z2, float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const float y  = b0 * x + z1;
    const float n1 = b1 * x - a1 * y + z2;
    const float n2 = b2 * x - a2 * y;

    if (! std::isfinite (y) || ! std::isfinite (n1) || ! std::isfinite (n2))
    {
        z1 = z2 = 0.0f;
        return 0.0f;
    }

    z1 = n1;
    z2 = n2;
    return y;
}
} // namespace

HWY_EXPORT (MeterUnguardedImpl);
HWY_EXPORT (ApplyGainRampImpl);

bool meterUnguarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                     PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    return HWY_DYNAMIC_DISPATCH (MeterUnguardedImpl) (meters, sources, numSamples, weight, ceiling, followers, powers);
}

void meterGuarded (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                   PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    // The rare path: plain per-sample code, one signal at a time.
    float squares[4] {};
    auto* power = followers.power;
    powers      = {};

    for (int i = 0; i < numSamples; ++i)
    {
        for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
        {
            squares[lane] = 0.0f;
            if (sources.signal[lane] == nullptr)
                continue;

            auto k = sources.signal[lane][i];
            for (int s = 0; s < LevelMeters::numStages; ++s)
                k = guardedStage (m.b0[s][lane], m.b1[s][lane], m.b2[s][lane], m.a1[s][lane], m.a2[s][lane],
                                  m.z1[s][lane], m.z2[s][lane], k);
            squares[lane] = std::min (k * k, ceiling);
        }

        const float p = (squares[0] + squares[1]) * weight;
        const float q = (squares[2] + squares[3]) * weight;
        for (int lane = 0; lane < PowerFollowers::numLanes; ++lane)
            power[lane] = power[lane] * followers.coefficient[lane] + followers.complement[lane] * (lane % 4 < 2 ? p : q);

        powers.drySum += p;
        powers.processedSum += q;
        powers.dryPeak = std::max (powers.dryPeak, p);
    }
}

void applyGainRamp (float* left, float* right, int numSamples, float startGain, float step) noexcept
{
    HWY_DYNAMIC_DISPATCH (ApplyGainRampImpl) (left, right, numSamples, startGain, step);
}
} // namespace Tolvane
#endif
