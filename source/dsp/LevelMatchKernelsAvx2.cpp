// The AVX2 meters. Everything below the target pragma is compiled for AVX2 (never FMA, which would change the
// rounding), so this file includes nothing after it and uses no inline code from other headers: the linker must
// never pick an AVX2 copy of a shared function for the baseline path.
#include "LevelMatchKernels.h"

#include <immintrin.h>

#pragma GCC target("avx2")

namespace Tolvane
{
namespace
{
constexpr int maxSubBlockSize = 32;

alignas (32) constexpr float silence[maxSubBlockSize]{};

inline __m128 isFinite (__m128 x) noexcept
{
    return _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
}

inline __m256 isFinite (__m256 x) noexcept
{
    return _mm256_cmp_ps (_mm256_sub_ps (x, x), _mm256_setzero_ps(), _CMP_EQ_OQ);
}

inline __m256 twice (__m128 x) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (x), x, 1);
}

inline __m128 low (__m256 x) noexcept
{
    return _mm256_castps256_ps128 (x);
}

inline __m128 high (__m256 x) noexcept
{
    return _mm256_extractf128_ps (x, 1);
}

inline __m128 loadFrame (const float* const* signals, int i) noexcept
{
    return _mm_set_ps (signals[3][i], signals[2][i], signals[1][i], signals[0][i]);
}

/** Both stages as one wavefront: the low half is the shelf at sample n, the high half the high-pass at sample
    n - 1, fed by the shelf's previous output. Each lane performs exactly the sequential arithmetic. */
struct Wavefront
{
    explicit Wavefront (const LevelMeters& m) noexcept
        : b0 (_mm256_loadu_ps (m.b0[0])), b1 (_mm256_loadu_ps (m.b1[0])), b2 (_mm256_loadu_ps (m.b2[0])),
          a1 (_mm256_loadu_ps (m.a1[0])), a2 (_mm256_loadu_ps (m.a2[0])), z1 (_mm256_loadu_ps (m.z1[0])),
          z2 (_mm256_loadu_ps (m.z2[0]))
    {
    }

    __m256 run (__m256 x) noexcept
    {
        const auto y = _mm256_add_ps (_mm256_mul_ps (b0, x), z1);
        z1           = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1, x), _mm256_mul_ps (a1, y)), z2);
        z2           = _mm256_sub_ps (_mm256_mul_ps (b2, x), _mm256_mul_ps (a2, y));
        return y;
    }

    /** Runs only the shelf (the first sample of a sub-block) or only the high-pass (the last). */
    __m128 runHalf (__m128 x, bool shelf) noexcept
    {
        const auto pick = [shelf] (__m256 v) { return shelf ? low (v) : high (v); };
        const auto c0 = pick (b0), c1 = pick (b1), c2 = pick (b2), d1 = pick (a1), d2 = pick (a2);
        const auto s1 = pick (z1), s2 = pick (z2);

        const auto y  = _mm_add_ps (_mm_mul_ps (c0, x), s1);
        const auto n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c1, x), _mm_mul_ps (d1, y)), s2);
        const auto n2 = _mm_sub_ps (_mm_mul_ps (c2, x), _mm_mul_ps (d2, y));

        z1 = shelf ? _mm256_insertf128_ps (z1, n1, 0) : _mm256_insertf128_ps (z1, n1, 1);
        z2 = shelf ? _mm256_insertf128_ps (z2, n2, 0) : _mm256_insertf128_ps (z2, n2, 1);
        return y;
    }

    __m256 b0, b1, b2, a1, a2, z1, z2;
};

/** The per-sample powers' followers (all eight in one register), sums and peak. */
struct PowerAccumulator
{
    explicit PowerAccumulator (const PowerFollowers& f) noexcept
        : coefficient (_mm256_loadu_ps (f.coefficient)), complement (_mm256_loadu_ps (f.complement)),
          power (_mm256_loadu_ps (f.power))
    {
    }

    void add (__m128 k, __m128 metered, __m128 weight, __m128 ceiling) noexcept
    {
        const auto masked  = _mm_and_ps (k, metered);
        const auto squares = _mm_min_ps (_mm_mul_ps (masked, masked), ceiling);
        const auto pairs   = _mm_add_ps (squares, _mm_shuffle_ps (squares, squares, _MM_SHUFFLE (2, 3, 0, 1)));
        const auto pq      = _mm_mul_ps (pairs, weight);

        power = _mm256_add_ps (_mm256_mul_ps (power, coefficient), _mm256_mul_ps (complement, twice (pq)));
        sums  = _mm_add_ps (sums, pq);
        peak  = _mm_max_ps (peak, pq);
    }

    void store (PowerFollowers& f, SubBlockPowers& powers) const noexcept
    {
        _mm256_storeu_ps (f.power, power);
        powers = { _mm_cvtss_f32 (sums), _mm_cvtss_f32 (_mm_movehl_ps (sums, sums)),
                   _mm_cvtss_f32 (peak) };
    }

    __m256 coefficient, complement, power;
    __m128 sums = _mm_setzero_ps(), peak = _mm_setzero_ps();
};
} // namespace

namespace Avx2
{
bool meterUnguarded (LevelMeters& m, const MeterSources& sources, int numSamples, float weight, float ceiling,
                     PowerFollowers& followers, SubBlockPowers& powers) noexcept
{
    const float* signals[LevelMeters::numSignals];
    int on[LevelMeters::numSignals];
    for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
    {
        signals[lane] = sources.signal[lane] != nullptr ? sources.signal[lane] : silence;
        on[lane]      = sources.signal[lane] != nullptr ? -1 : 0;
    }

    const auto metered = _mm_castsi128_ps (_mm_set_epi32 (on[3], on[2], on[1], on[0]));
    const auto w       = _mm_set1_ps (weight);
    const auto top     = _mm_set1_ps (ceiling);
    Wavefront stages (m);
    PowerAccumulator accumulator (followers);

    auto shelved = stages.runHalf (loadFrame (signals, 0), true);

    for (int i = 1; i < numSamples; ++i)
    {
        const auto y = stages.run (_mm256_insertf128_ps (_mm256_castps128_ps256 (loadFrame (signals, i)), shelved, 1));
        shelved      = low (y);
        accumulator.add (high (y), metered, w, top);
    }

    accumulator.add (stages.runHalf (shelved, false), metered, w, top);

    // A non-finite value anywhere in the sub-block leaves a state non-finite at its end.
    const auto allFinite = _mm256_and_ps (isFinite (stages.z1), isFinite (stages.z2));
    if (_mm256_movemask_ps (allFinite) != 0xff)
        return false;

    const auto keep = _mm256_castsi256_ps (_mm256_set_epi32 (on[3], on[2], on[1], on[0], on[3], on[2], on[1], on[0]));
    _mm256_storeu_ps (m.z1[0], _mm256_blendv_ps (_mm256_loadu_ps (m.z1[0]), stages.z1, keep));
    _mm256_storeu_ps (m.z2[0], _mm256_blendv_ps (_mm256_loadu_ps (m.z2[0]), stages.z2, keep));
    accumulator.store (followers, powers);
    return true;
}
} // namespace Avx2
} // namespace Tolvane
