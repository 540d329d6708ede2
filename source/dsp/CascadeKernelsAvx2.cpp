// The AVX2 kernels. Everything below the target pragma is compiled for AVX2 (never FMA, which would change
// the rounding), so this file includes nothing after it and uses no inline code from other headers: the
// linker must never pick an AVX2 copy of a shared function for the baseline path.
#include "CascadeKernels.h"

#include <immintrin.h>

#pragma GCC target("avx2")

namespace Tolvane
{
namespace
{
/** Keeps each value unless its magnitude is below 1e-25 (NaN is kept, as a scalar `abs (z) < 1e-25` test does). */
inline __m256d flushTiny (__m256d z) noexcept
{
    const auto magnitudeMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffll));
    const auto keep = _mm256_cmp_pd (_mm256_and_pd (z, magnitudeMask), _mm256_set1_pd (1e-25), _CMP_NLT_UQ);
    return _mm256_and_pd (z, keep);
}

constexpr int tileSize       = 512;
constexpr int stagesPerGroup = 8; // four vectors, so the states of a group stay in registers

void preparePaddingStage (StereoCascade& cascade) noexcept
{
    // An odd count leaves the upper half of the last vector over: give it an identity stage with fresh state.
    // Its output is never read.
    const auto pad = cascade.numStages;
    for (int lane = 0; lane < 2; ++lane)
    {
        cascade.b0[pad][lane] = 1.0;
        cascade.b1[pad][lane] = cascade.b2[pad][lane] = cascade.a1[pad][lane] = cascade.a2[pad][lane] = 0.0;
        cascade.z1[pad][lane] = cascade.z2[pad][lane] = 0.0;
    }
}

/** Consecutive stages run together as one wavefront; lanes are (left k, right k, left k+1, right k+1). */
template <int numVectors>
class StageGroup
{
public:
    StageGroup (StereoCascade& c, int firstStage, int numGroupStages) noexcept
        : cascade (c), first (firstStage), numStages (numGroupStages)
    {
        for (int j = 0; j < numVectors; ++j)
        {
            z1[j]      = _mm256_load_pd (cascade.z1[first + 2 * j]);
            z2[j]      = _mm256_load_pd (cascade.z2[first + 2 * j]);
            carried[j] = _mm_setzero_ps();
        }
    }

    /** Runs interleaved (left, right) pairs through the group; output may alias input. */
    void process (const float* input, float* output, int numSamples) noexcept
    {
        const auto lastStage = numStages - 1;
        const auto numSteps  = numSamples + lastStage;

        if (numSamples <= lastStage)
        {
            for (int step = 0; step < numSteps; ++step)
                partialStep (input, output, step, numSamples);
        }
        else
        {
            for (int step = 0; step < lastStage; ++step)
                partialStep (input, output, step, numSamples);

            for (int step = lastStage; step < numSamples; ++step)
            {
                fullStep (loadPair (input, step));
                storeOutput (output, step - lastStage);
            }

            for (int step = numSamples; step < numSteps; ++step)
                partialStep (input, output, step, numSamples);
        }

        for (int j = 0; j < numVectors; ++j)
        {
            _mm256_store_pd (cascade.z1[first + 2 * j], z1[j]);
            _mm256_store_pd (cascade.z2[first + 2 * j], z2[j]);
        }
    }

private:
    static __m128 loadPair (const float* pairs, int index) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * index)));
    }

    void storeOutput (float* pairs, int index) const noexcept
    {
        const auto last   = carried[(numStages - 1) / 2];
        const auto output = ((numStages - 1) & 1) != 0 ? _mm_movehl_ps (last, last) : last;
        _mm_store_sd (reinterpret_cast<double*> (pairs + 2 * index), _mm_castps_pd (output));
    }

    /** One stage pair: the arithmetic of each lane is exactly the scalar recursion. */
    void compute (int j, __m128 inputPair, __m256d& newZ1, __m256d& newZ2, __m128& newOutput) const noexcept
    {
        const auto k      = first + 2 * j;
        const auto inputs = j == 0 ? _mm_shuffle_ps (inputPair, carried[0], _MM_SHUFFLE (1, 0, 1, 0))
                                   : _mm_shuffle_ps (carried[j - 1], carried[j], _MM_SHUFFLE (1, 0, 3, 2));
        const auto x = _mm256_cvtps_pd (inputs);
        const auto y = _mm256_add_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b0[k]), x), z1[j]);
        newZ1        = flushTiny (_mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b1[k]), x),
                                                                _mm256_mul_pd (_mm256_load_pd (cascade.a1[k]), y)),
                                                 z2[j]));
        newZ2        = flushTiny (_mm256_sub_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b2[k]), x),
                                                 _mm256_mul_pd (_mm256_load_pd (cascade.a2[k]), y)));
        newOutput    = _mm256_cvtpd_ps (y);
    }

    /** Every stage has a sample: stage k works on sample step - k. */
    void fullStep (__m128 inputPair) noexcept
    {
        for (int j = numVectors - 1; j >= 0; --j)
            compute (j, inputPair, z1[j], z2[j], carried[j]);
    }

    /** Filling or draining: only stages whose sample lies inside the run take part; the others keep their
        state (the padding stage follows its partner). */
    void partialStep (const float* input, float* output, int step, int numSamples) noexcept
    {
        const auto lastStage = numStages - 1;
        const auto lowest    = step - numSamples + 1 > 0 ? step - numSamples + 1 : 0;
        const auto highest   = step < lastStage ? step : lastStage;
        const auto inputPair = step < numSamples ? loadPair (input, step) : _mm_setzero_ps();

        for (int j = numVectors - 1; j >= 0; --j)
        {
            const auto k         = 2 * j;
            const auto lowValid  = k >= lowest && k <= highest;
            const auto highValid = k + 1 == numStages ? lowValid : (k + 1 >= lowest && k + 1 <= highest);
            if (! lowValid && ! highValid)
                continue;

            __m256d newZ1, newZ2;
            compute (j, inputPair, newZ1, newZ2, carried[j]);
            z1[j] = ! lowValid ? _mm256_blend_pd (newZ1, z1[j], 0x3) : (! highValid ? _mm256_blend_pd (newZ1, z1[j], 0xc) : newZ1);
            z2[j] = ! lowValid ? _mm256_blend_pd (newZ2, z2[j], 0x3) : (! highValid ? _mm256_blend_pd (newZ2, z2[j], 0xc) : newZ2);
        }

        if (step >= lastStage)
            storeOutput (output, step - lastStage);
    }

    StereoCascade& cascade;
    const int first, numStages;
    __m256d z1[numVectors], z2[numVectors];
    __m128 carried[numVectors];
};

template <int numVectors>
void runGroup (StereoCascade& cascade, int firstStage, int numGroupStages, float* pairs, int numSamples) noexcept
{
    StageGroup<numVectors> group (cascade, firstStage, numGroupStages);
    group.process (pairs, pairs, numSamples);
}
} // namespace

namespace Avx2
{
bool processCascade (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, int numSamples) noexcept
{
    const auto numStages = cascade.numStages;
    if ((numStages & 1) != 0)
        preparePaddingStage (cascade);

    alignas (16) float pairs[2 * tileSize];

    // Tiles of samples run through groups of stages; each group is one wavefront over the tile.
    for (int tileStart = 0; tileStart < numSamples; tileStart += tileSize)
    {
        const auto length = numSamples - tileStart < tileSize ? numSamples - tileStart : tileSize;

        for (int i = 0; i < length; ++i)
            _mm_store_sd (reinterpret_cast<double*> (pairs + 2 * i),
                          _mm_castps_pd (_mm_unpacklo_ps (_mm_load_ss (inLeft + tileStart + i),
                                                          _mm_load_ss (inRight + tileStart + i))));

        for (int firstStage = 0; firstStage < numStages; firstStage += stagesPerGroup)
        {
            const auto groupStages = numStages - firstStage < stagesPerGroup ? numStages - firstStage : stagesPerGroup;
            switch ((groupStages + 1) / 2)
            {
                case 1:  runGroup<1> (cascade, firstStage, groupStages, pairs, length); break;
                case 2:  runGroup<2> (cascade, firstStage, groupStages, pairs, length); break;
                case 3:  runGroup<3> (cascade, firstStage, groupStages, pairs, length); break;
                default: runGroup<4> (cascade, firstStage, groupStages, pairs, length); break;
            }
        }

        for (int i = 0; i < length; ++i)
        {
            outLeft[tileStart + i]  = pairs[2 * i];
            outRight[tileStart + i] = pairs[2 * i + 1];
        }
    }

    auto check = _mm_setzero_pd();
    for (int k = 0; k < numStages; ++k)
        check = _mm_add_pd (check, _mm_add_pd (_mm_mul_pd (_mm_load_pd (cascade.z1[k]), _mm_setzero_pd()),
                                               _mm_mul_pd (_mm_load_pd (cascade.z2[k]), _mm_setzero_pd())));

    // Zero times a state is NaN exactly when the state is infinite or NaN.
    return _mm_movemask_pd (_mm_cmpunord_pd (check, check)) == 0;
}
} // namespace Avx2

namespace
{
inline __m256d saturateQuad (__m256d x) noexcept
{
    namespace C = SaturationConstants;

    const auto signMask = _mm256_castsi256_pd (_mm256_set1_epi64x ((long long) 0x8000000000000000ull));
    const auto isNaN    = _mm256_cmp_pd (x, x, _CMP_UNORD_Q);
    const auto a        = _mm256_min_pd (_mm256_andnot_pd (signMask, x), _mm256_set1_pd (C::limit));
    const auto y        = _mm256_add_pd (a, a);
    const auto shifted  = _mm256_add_pd (_mm256_mul_pd (y, _mm256_set1_pd (C::invLn2)), _mm256_set1_pd (C::rounding));
    const auto k        = _mm256_sub_pd (shifted, _mm256_set1_pd (C::rounding));
    const auto r        = _mm256_sub_pd (_mm256_sub_pd (y, _mm256_mul_pd (k, _mm256_set1_pd (C::ln2High))),
                                         _mm256_mul_pd (k, _mm256_set1_pd (C::ln2Low)));

    const auto r2 = _mm256_mul_pd (r, r);
    const auto r4 = _mm256_mul_pd (r2, r2);
    const auto q0 = _mm256_add_pd (_mm256_set1_pd (C::c2), _mm256_mul_pd (_mm256_set1_pd (C::c3), r));
    const auto q1 = _mm256_add_pd (_mm256_set1_pd (C::c4), _mm256_mul_pd (_mm256_set1_pd (C::c5), r));
    const auto q2 = _mm256_add_pd (_mm256_set1_pd (C::c6), _mm256_mul_pd (_mm256_set1_pd (C::c7), r));
    const auto q3 = _mm256_add_pd (_mm256_set1_pd (C::c8), _mm256_mul_pd (_mm256_set1_pd (C::c9), r));
    const auto p  = _mm256_add_pd (r, _mm256_mul_pd (r2, _mm256_add_pd (_mm256_add_pd (q0, _mm256_mul_pd (q1, r2)), _mm256_mul_pd (_mm256_add_pd (q2, _mm256_mul_pd (q3, r2)), r4))));

    const auto exponent = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (_mm256_set1_pd (C::rounding)));
    const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (exponent, _mm256_set1_epi64x (1023)), 52));

    const auto e = _mm256_add_pd (_mm256_mul_pd (scale, p), _mm256_sub_pd (scale, _mm256_set1_pd (1.0)));
    auto t       = _mm256_div_pd (e, _mm256_add_pd (e, _mm256_set1_pd (2.0)));
    t            = _mm256_or_pd (t, _mm256_and_pd (x, signMask));
    return _mm256_blendv_pd (t, x, isNaN);
}
} // namespace

namespace Avx2
{
void saturateInPlace (float* samples, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (samples + i, _mm256_cvtpd_ps (saturateQuad (_mm256_cvtps_pd (_mm_loadu_ps (samples + i)))));

    // The tail goes through the same arithmetic, one padded vector.
    if (i < numSamples)
    {
        alignas (16) float tail[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int j = 0; j < numSamples - i; ++j)
            tail[j] = samples[i + j];

        _mm_store_ps (tail, _mm256_cvtpd_ps (saturateQuad (_mm256_cvtps_pd (_mm_load_ps (tail)))));

        for (int j = 0; j < numSamples - i; ++j)
            samples[i + j] = tail[j];
    }
}
} // namespace Avx2
} // namespace Tolvane
