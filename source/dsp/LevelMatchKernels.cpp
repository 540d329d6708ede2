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
                         const PowerFollowers& followers, SubBlockPowers* powers)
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

// What an unmetered signal reads: silence, whose result is masked off and whose states are not kept.
alignas (16) constexpr float silence[maxMeteredSpan] {};

HWY_INLINE hn::Mask<Quad> isFinite (Floats x)
{
    const Quad d;
    return hn::Eq (hn::Sub (x, x), hn::Zero (d)); // x - x is 0 exactly when x is finite
}

/** y = (((b1 x1 + b2 x2) - a2 y2) + b0 x) - a1 y1: one direct-form-I step of any lanes. The newest values come
    last, so only a multiply and an add or subtract wait on them. */
template <class V>
HWY_INLINE V directFormOne (V b0, V b1, V b2, V a1, V a2, V x, V x1, V x2, V y1, V y2)
{
    const auto older = hn::Sub (hn::Add (hn::Mul (b1, x1), hn::Mul (b2, x2)), hn::Mul (a2, y2));
    return hn::Sub (hn::Add (older, hn::Mul (b0, x)), hn::Mul (a1, y1));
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
          x1 (hn::LoadU (Quad(), m.x1[s])),
          x2 (hn::LoadU (Quad(), m.x2[s])),
          y1 (hn::LoadU (Quad(), m.y1[s])),
          y2 (hn::LoadU (Quad(), m.y2[s]))
    {
    }

    HWY_INLINE Floats run (Floats x)
    {
        const auto y = directFormOne (b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        x2           = x1;
        x1           = x;
        y2           = y1;
        y1           = y;
        return y;
    }

    Floats b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

template <bool followUpper>
bool meterWithFollowers (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                         const PowerFollowers& followers, SubBlockPowers* powers)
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
    auto powerLow = hn::Zero (d), powerHigh = hn::Zero (d), sums = hn::Zero (d), peak = hn::Zero (d);

    auto* reported      = powers;
    auto finishSubBlock = [&]() HWY_ATTR
    {
        float sum[4], top4[4];
        hn::StoreU (sums, d, sum);
        hn::StoreU (peak, d, top4);
        hn::StoreU (powerLow, d, reported->followedFromRest);
        hn::StoreU (powerHigh, d, reported->followedFromRest + 4);
        reported->drySum       = sum[0];
        reported->processedSum = sum[2];
        reported->dryPeak      = top4[0];
        ++reported;
        powerLow = powerHigh = sums = peak = hn::Zero (d);
    };

    // One K-weighted frame: squared, capped, summed over the channels and followed.
    auto followFrame = [&] (Floats weighed, int frame) HWY_ATTR
    {
        if (frame > 0 && frame % meterSubBlockSize == 0)
            finishSubBlock();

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
    // Eight lanes hold both stages, the shelf of one frame beside the high-pass of the frame two before (lanes
    // 0-3 the shelf, 4-7 the high-pass, one signal a lane), so one step runs half the operations; each lane still
    // performs its stage's arithmetic. Step t shelves frame t and high-passes the shelf's output of frame t - 2:
    // that output is two steps old, so moving it into the high-pass's lanes stays off the recursion's path.
    const Eight d8;
    const auto b0 = hn::Combine (d8, highPass.b0, shelf.b0), b1 = hn::Combine (d8, highPass.b1, shelf.b1);
    const auto b2 = hn::Combine (d8, highPass.b2, shelf.b2), a1 = hn::Combine (d8, highPass.a1, shelf.a1);
    const auto a2 = hn::Combine (d8, highPass.a2, shelf.a2);
    auto x1 = hn::Combine (d8, highPass.x1, shelf.x1), x2 = hn::Combine (d8, highPass.x2, shelf.x2);
    auto y1 = hn::Combine (d8, highPass.y1, shelf.y1), y2 = hn::Combine (d8, highPass.y2, shelf.y2);
    auto shelved = hn::Zero (d), shelvedBefore = hn::Zero (d); // the shelf's outputs of the last two frames

    // One step; keep picks the lanes whose state stays (the high-pass before its first frame, the shelf after
    // its last), whose output is not used.
    const auto stepBoth = [&] (Floats frame, hn::Mask<Eight> keep, bool partial) HWY_ATTR
    {
        const auto x = hn::Combine (d8, shelvedBefore, frame);
        const auto y = directFormOne (b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        if (partial)
        {
            x2 = hn::IfThenElse (keep, x2, x1);
            x1 = hn::IfThenElse (keep, x1, x);
            y2 = hn::IfThenElse (keep, y2, y1);
            y1 = hn::IfThenElse (keep, y1, y);
        }
        else
        {
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        shelvedBefore = shelved;
        shelved       = hn::LowerHalf (d, y);
        return hn::UpperHalf (d, y);
    };
    const auto upper = hn::Not (hn::FirstN (d8, 4)), lower = hn::FirstN (d8, 4);

    // The first two frames have no high-pass step yet; the others each give the frame two before.
    auto stepFrame = [&] (Floats frame, int index, auto isFirst) HWY_ATTR
    {
        if constexpr (decltype (isFirst)::value)
            stepBoth (frame, upper, true);
        else
            followFrame (stepBoth (frame, upper, false), index - 2);
    };
#else
    auto stepFrame = [&] (Floats frame, int index, auto) HWY_ATTR
    { followFrame (highPass.run (shelf.run (frame)), index); };
#endif

    // Four frames at a time come from one load per signal, transposed in registers.
    auto stepFour = [&] (int i, auto isFirst) HWY_ATTR
    {
        const auto s0 = hn::LoadU (d, signals[0] + i), s1 = hn::LoadU (d, signals[1] + i);
        const auto s2 = hn::LoadU (d, signals[2] + i), s3 = hn::LoadU (d, signals[3] + i);
        const auto low01 = hn::InterleaveLower (d, s0, s1), low23 = hn::InterleaveLower (d, s2, s3);
        const auto high01 = hn::InterleaveUpper (d, s0, s1), high23 = hn::InterleaveUpper (d, s2, s3);
        stepFrame (hn::ConcatLowerLower (d, low23, low01), i, isFirst);
        stepFrame (hn::ConcatUpperUpper (d, low23, low01), i + 1, isFirst);
        stepFrame (hn::ConcatLowerLower (d, high23, high01), i + 2, std::false_type());
        stepFrame (hn::ConcatUpperUpper (d, high23, high01), i + 3, std::false_type());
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
        if (i < 2)
            stepFrame (hn::LoadU (d, frame), i, std::true_type());
        else
            stepFrame (hn::LoadU (d, frame), i, std::false_type());
    }

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // The last two frames' high-pass (a single frame has only its own).
    if (numSamples == 1)
        stepBoth (hn::Zero (d), hn::Or (lower, upper), true);
    else
        followFrame (stepBoth (hn::Zero (d), lower, true), numSamples - 2);
    followFrame (stepBoth (hn::Zero (d), lower, true), numSamples - 1);
    shelf.x1    = hn::LowerHalf (d, x1);
    shelf.x2    = hn::LowerHalf (d, x2);
    shelf.y1    = hn::LowerHalf (d, y1);
    shelf.y2    = hn::LowerHalf (d, y2);
    highPass.x1 = hn::UpperHalf (d, x1);
    highPass.x2 = hn::UpperHalf (d, x2);
    highPass.y1 = hn::UpperHalf (d, y1);
    highPass.y2 = hn::UpperHalf (d, y2);
#endif

    // A non-finite input or result anywhere in the span leaves an output state non-finite at its end (nothing
    // in the recursion turns it finite again), so the states alone tell whether the span was clean.
    const auto stageFinite = [] (const Stage& stage) HWY_ATTR
    {
        return hn::And (hn::And (isFinite (stage.x1), isFinite (stage.x2)),
                        hn::And (isFinite (stage.y1), isFinite (stage.y2)));
    };
    if (! hn::AllTrue (d, hn::And (stageFinite (shelf), stageFinite (highPass))))
        return false;

    int s = 0;
    for (const auto* stage : { &shelf, &highPass })
    {
        const auto keepUnmetered = [&] (Floats state, float* stored) HWY_ATTR
        { hn::StoreU (hn::IfThenElse (metered, state, hn::LoadU (d, stored)), d, stored); };
        keepUnmetered (stage->x1, m.x1[s]);
        keepUnmetered (stage->x2, m.x2[s]);
        keepUnmetered (stage->y1, m.y1[s]);
        keepUnmetered (stage->y2, m.y2[s]);
        ++s;
    }

    finishSubBlock();
    return true;
}

bool MeterUnguardedImpl (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                         const PowerFollowers& followers, SubBlockPowers* powers)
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
/** One K-weighting stage of one signal, lane `lane` of stage `s`: a non-finite input gives 0 and leaves the
    state alone; a stage that produces a non-finite value gives 0 and restarts from rest. */
float guardedStage (LevelMeters& m, int s, int lane, float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    auto &x1 = m.x1[s][lane], &x2 = m.x2[s][lane], &y1 = m.y1[s][lane], &y2 = m.y2[s][lane];
    const float y = (((m.b1[s][lane] * x1 + m.b2[s][lane] * x2) - m.a2[s][lane] * y2) + m.b0[s][lane] * x)
                    - m.a1[s][lane] * y1;

    if (! std::isfinite (y))
    {
        x1 = x2 = y1 = y2 = 0.0f;
        return 0.0f;
    }

    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
} // namespace

HWY_EXPORT (MeterUnguardedImpl);
HWY_EXPORT (ApplyGainRampImpl);

bool meterUnguarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                     const PowerFollowers& followers, SubBlockPowers* powers) noexcept
{
    return HWY_DYNAMIC_DISPATCH (MeterUnguardedImpl) (meters, sources, numSamples, weight, ceiling, followers, powers);
}

void meterGuarded (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                   const PowerFollowers& followers, SubBlockPowers* powers) noexcept
{
    // The rare path: plain per-sample code, one signal at a time.
    float squares[4] {};
    auto* reported = powers;
    *reported      = {};

    for (int i = 0; i < numSamples; ++i)
    {
        if (i > 0 && i % meterSubBlockSize == 0)
            *++reported = {};

        auto* power = reported->followedFromRest;
        for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
        {
            squares[lane] = 0.0f;
            if (sources.signal[lane] == nullptr)
                continue;

            auto k = sources.signal[lane][i];
            for (int s = 0; s < LevelMeters::numStages; ++s)
                k = guardedStage (m, s, lane, k);
            squares[lane] = std::min (k * k, ceiling);
        }

        const float p = (squares[0] + squares[1]) * weight;
        const float q = (squares[2] + squares[3]) * weight;
        for (int lane = 0; lane < PowerFollowers::numLanes; ++lane)
            power[lane] = power[lane] * followers.coefficient[lane] + followers.complement[lane] * (lane % 4 < 2 ? p : q);

        reported->drySum += p;
        reported->processedSum += q;
        reported->dryPeak = std::max (reported->dryPeak, p);
    }
}

void applyGainRamp (float* left, float* right, int numSamples, float startGain, float step) noexcept
{
    HWY_DYNAMIC_DISPATCH (ApplyGainRampImpl) (left, right, numSamples, startGain, step);
}
} // namespace Tolvane
#endif
