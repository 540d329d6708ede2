#include "LevelMatchKernels.h"

#include <emmintrin.h>

#include <initializer_list>

namespace Tolvane
{
// Defined in LevelMatchKernelsAvx2.cpp, which is compiled for AVX2; only called after the run-time check.
namespace Avx2
{
bool meterUnguarded (LevelMeters&, const MeterSources&, int, float, float, PowerFollowers&, SubBlockPowers&) noexcept;
} // namespace Avx2

namespace
{
constexpr int maxSubBlockSize = 32;

// What an unmetered signal reads: silence, whose result is masked off and whose states are not kept.
alignas (16) constexpr float silence[maxSubBlockSize]{};

// x - x is 0 exactly when x is finite.
inline __m128 isFinite (__m128 x) noexcept
{
    return _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
}

inline bool isEveryLaneSet (__m128 mask) noexcept
{
    return _mm_movemask_ps (mask) == 0xf;
}

inline __m128 select (__m128 mask, __m128 ifSet, __m128 otherwise) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise));
}

inline __m128 meteredMask (const MeterSources& sources) noexcept
{
    const auto on = [&] (int lane) { return sources.signal[lane] != nullptr ? -1 : 0; };
    return _mm_castsi128_ps (_mm_set_epi32 (on (3), on (2), on (1), on (0)));
}

inline __m128 loadFrame (const float* const* signals, int i) noexcept
{
    return _mm_set_ps (signals[3][i], signals[2][i], signals[1][i], signals[0][i]);
}

/** The z1 and z2 states and coefficients of one stage, one lane per signal. */
struct Stage
{
    Stage (const LevelMeters& m, int s) noexcept
        : b0 (_mm_load_ps (m.b0[s])), b1 (_mm_load_ps (m.b1[s])), b2 (_mm_load_ps (m.b2[s])),
          a1 (_mm_load_ps (m.a1[s])), a2 (_mm_load_ps (m.a2[s])), z1 (_mm_load_ps (m.z1[s])), z2 (_mm_load_ps (m.z2[s]))
    {
    }

    __m128 run (__m128 x) noexcept
    {
        const auto y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
        z1           = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
        z2           = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }

    /** A non-finite input leaves the state alone and gives 0; a stage that blows up gives 0 and restarts. */
    __m128 runGuarded (__m128 x) noexcept
    {
        const auto inputOk = isFinite (x);
        const auto input   = _mm_and_ps (x, inputOk);

        const auto y     = _mm_add_ps (_mm_mul_ps (b0, input), z1);
        const auto newZ1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, input), _mm_mul_ps (a1, y)), z2);
        const auto newZ2 = _mm_sub_ps (_mm_mul_ps (b2, input), _mm_mul_ps (a2, y));

        const auto outputOk =
            _mm_and_ps (_mm_and_ps (inputOk, isFinite (y)), _mm_and_ps (isFinite (newZ1), isFinite (newZ2)));
        z1 = _mm_add_ps (_mm_and_ps (newZ1, outputOk), _mm_andnot_ps (inputOk, z1));
        z2 = _mm_add_ps (_mm_and_ps (newZ2, outputOk), _mm_andnot_ps (inputOk, z2));
        return _mm_and_ps (y, outputOk);
    }

    __m128 b0, b1, b2, a1, a2, z1, z2;
};

/** The per-sample powers' followers, sums and peak, kept in registers across a sub-block. */
struct PowerAccumulator
{
    explicit PowerAccumulator (const PowerFollowers& f) noexcept
        : coefficientLow (_mm_load_ps (f.coefficient)), coefficientHigh (_mm_load_ps (f.coefficient + 4)),
          complementLow (_mm_load_ps (f.complement)), complementHigh (_mm_load_ps (f.complement + 4)),
          powerLow (_mm_load_ps (f.power)), powerHigh (_mm_load_ps (f.power + 4))
    {
    }

    /** Takes one sample's squares (dry left, dry right, processed left, processed right). */
    void add (__m128 squares, __m128 weight) noexcept
    {
        // (left + right) * weight for the dry pair and the processed pair: lanes p, p, q, q.
        const auto pairs = _mm_add_ps (squares, _mm_shuffle_ps (squares, squares, _MM_SHUFFLE (2, 3, 0, 1)));
        const auto pq    = _mm_mul_ps (pairs, weight);

        powerLow  = _mm_add_ps (_mm_mul_ps (powerLow, coefficientLow), _mm_mul_ps (complementLow, pq));
        powerHigh = _mm_add_ps (_mm_mul_ps (powerHigh, coefficientHigh), _mm_mul_ps (complementHigh, pq));
        sums      = _mm_add_ps (sums, pq);
        peak      = _mm_max_ps (peak, pq);
    }

    void store (PowerFollowers& f, SubBlockPowers& powers) const noexcept
    {
        _mm_store_ps (f.power, powerLow);
        _mm_store_ps (f.power + 4, powerHigh);

        alignas (16) float sum[4], top[4];
        _mm_store_ps (sum, sums);
        _mm_store_ps (top, peak);
        powers = { sum[0], sum[2], top[0] };
    }

    __m128 coefficientLow, coefficientHigh, complementLow, complementHigh, powerLow, powerHigh;
    __m128 sums = _mm_setzero_ps(), peak = _mm_setzero_ps();
};

void storeMeteredStates (LevelMeters& m, __m128 metered, const Stage& shelf, const Stage& highPass) noexcept
{
    int s = 0;
    for (const auto* stage : { &shelf, &highPass })
    {
        _mm_store_ps (m.z1[s], select (metered, stage->z1, _mm_load_ps (m.z1[s])));
        _mm_store_ps (m.z2[s], select (metered, stage->z2, _mm_load_ps (m.z2[s])));
        ++s;
    }
}

inline __m128 square (__m128 k, __m128 ceiling) noexcept
{
    return _mm_min_ps (_mm_mul_ps (k, k), ceiling);
}

bool meterUnguardedBaseline (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                             PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    const float* signals[LevelMeters::numSignals];
    for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
        signals[lane] = sources.signal[lane] != nullptr ? sources.signal[lane] : silence;

    const auto metered = meteredMask (sources);
    const auto w       = _mm_set1_ps (weight);
    const auto top     = _mm_set1_ps (ceiling);
    Stage shelf (m, 0), highPass (m, 1);
    PowerAccumulator accumulator (followers);

    for (int i = 0; i < numSamples; ++i)
        accumulator.add (square (_mm_and_ps (highPass.run (shelf.run (loadFrame (signals, i))), metered), top), w);

    // A non-finite input or result anywhere in the sub-block leaves a state non-finite at its end (nothing in
    // the recursion turns it finite again), so the states alone tell whether the sub-block was clean.
    const auto allFinite = _mm_and_ps (_mm_and_ps (isFinite (shelf.z1), isFinite (shelf.z2)),
                                       _mm_and_ps (isFinite (highPass.z1), isFinite (highPass.z2)));
    if (!isEveryLaneSet (allFinite))
        return false;

    storeMeteredStates (m, metered, shelf, highPass);
    accumulator.store (followers, powers);
    return true;
}
} // namespace

//==============================================================================
bool meterUnguarded (KernelSet set, LevelMeters& meters, const MeterSources& sources, int numSamples, float weight,
                     float ceiling, PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    if (set == KernelSet::avx2)
        return Avx2::meterUnguarded (meters, sources, numSamples, weight, ceiling, followers, powers);

    return meterUnguardedBaseline (meters, sources, numSamples, weight, ceiling, followers, powers);
}

void meterGuarded (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                   PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    const float* signals[LevelMeters::numSignals];
    for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
        signals[lane] = sources.signal[lane] != nullptr ? sources.signal[lane] : silence;

    const auto metered = meteredMask (sources);
    const auto w       = _mm_set1_ps (weight);
    const auto top     = _mm_set1_ps (ceiling);
    Stage shelf (m, 0), highPass (m, 1);
    PowerAccumulator accumulator (followers);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = highPass.runGuarded (shelf.runGuarded (loadFrame (signals, i)));
        accumulator.add (square (_mm_and_ps (k, metered), top), w);
    }

    // A signal that is not metered contributes nothing and keeps its states, as in the unguarded pass.
    storeMeteredStates (m, metered, shelf, highPass);
    accumulator.store (followers, powers);
}
} // namespace Tolvane
