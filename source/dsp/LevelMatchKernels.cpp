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

    // One frame: the four signals' samples at one instant.
    auto meterFrame = [&] (Floats frame) HWY_ATTR
    {
        const auto k       = hn::IfThenElseZero (metered, highPass.run (shelf.run (frame)));
        const auto squares = hn::Min (hn::Mul (k, k), top);

        // (left + right) * weight for the dry pair and the processed pair: lanes p, p, q, q.
        const auto pq = hn::Mul (hn::Add (squares, hn::Shuffle2301 (squares)), w);
        powerLow      = hn::Add (hn::Mul (powerLow, coefficientLow), hn::Mul (complementLow, pq));
        if constexpr (followUpper)
            powerHigh = hn::Add (hn::Mul (powerHigh, coefficientHigh), hn::Mul (complementHigh, pq));
        sums = hn::Add (sums, pq);
        peak = hn::Max (peak, pq);
    };

    // Four frames at a time come from one load per signal, transposed in registers.
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto s0 = hn::LoadU (d, signals[0] + i), s1 = hn::LoadU (d, signals[1] + i);
        const auto s2 = hn::LoadU (d, signals[2] + i), s3 = hn::LoadU (d, signals[3] + i);
        const auto low01 = hn::InterleaveLower (d, s0, s1), low23 = hn::InterleaveLower (d, s2, s3);
        const auto high01 = hn::InterleaveUpper (d, s0, s1), high23 = hn::InterleaveUpper (d, s2, s3);
        meterFrame (hn::ConcatLowerLower (d, low23, low01));
        meterFrame (hn::ConcatUpperUpper (d, low23, low01));
        meterFrame (hn::ConcatLowerLower (d, high23, high01));
        meterFrame (hn::ConcatUpperUpper (d, high23, high01));
    }

    for (; i < numSamples; ++i)
    {
        const float frame[4] = { signals[0][i], signals[1][i], signals[2][i], signals[3][i] };
        meterFrame (hn::LoadU (d, frame));
    }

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
