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

inline __m128 loadInputPair (const float* left, const float* right, int index) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left + index), _mm_load_ss (right + index));
}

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
} // namespace

namespace Avx2
{
/** Two consecutive stages for both channels per vector: lanes are (left k, right k, left k+1, right k+1). */
bool processCascade (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, int numSamples) noexcept
{
    const auto numStages = cascade.numStages;
    const auto lastStage = numStages - 1;

    if ((numStages & 1) != 0)
        preparePaddingStage (cascade);

    // Each vector's latest outputs, rounded to float: the next stages' inputs one step later.
    __m128 carried[StereoCascade::capacity / 2 + 1];
    for (auto& value : carried)
        value = _mm_setzero_ps();

    const auto outputVector = lastStage / 2;
    const auto outputIsHigh = (lastStage & 1) != 0;

    for (int step = 0; step < numSamples + lastStage; ++step)
    {
        // Stage k works on sample step - k; only stages with a sample inside the run take part.
        const auto first = step - numSamples + 1 > 0 ? step - numSamples + 1 : 0;
        const auto last  = step < lastStage ? step : lastStage;
        const auto input = step < numSamples ? loadInputPair (inLeft, inRight, step) : _mm_setzero_ps();

        for (int j = last / 2; j >= first / 2; --j)
        {
            const auto k = 2 * j;
            const auto inputs = j == 0 ? _mm_shuffle_ps (input, carried[0], _MM_SHUFFLE (1, 0, 1, 0))
                                       : _mm_shuffle_ps (carried[j - 1], carried[j], _MM_SHUFFLE (1, 0, 3, 2));
            const auto x  = _mm256_cvtps_pd (inputs);
            const auto z1 = _mm256_load_pd (cascade.z1[k]);
            const auto z2 = _mm256_load_pd (cascade.z2[k]);

            const auto y = _mm256_add_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b0[k]), x), z1);
            auto newZ1   = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b1[k]), x),
                                                         _mm256_mul_pd (_mm256_load_pd (cascade.a1[k]), y)),
                                          z2);
            auto newZ2   = _mm256_sub_pd (_mm256_mul_pd (_mm256_load_pd (cascade.b2[k]), x),
                                          _mm256_mul_pd (_mm256_load_pd (cascade.a2[k]), y));
            newZ1        = flushTiny (newZ1);
            newZ2        = flushTiny (newZ2);

            // A stage outside this step's range keeps its state (the padding stage may run freely).
            if (k < first)
            {
                newZ1 = _mm256_blend_pd (newZ1, z1, 0x3);
                newZ2 = _mm256_blend_pd (newZ2, z2, 0x3);
            }
            else if (k + 1 > last && k + 1 < numStages)
            {
                newZ1 = _mm256_blend_pd (newZ1, z1, 0xc);
                newZ2 = _mm256_blend_pd (newZ2, z2, 0xc);
            }

            _mm256_store_pd (cascade.z1[k], newZ1);
            _mm256_store_pd (cascade.z2[k], newZ2);
            carried[j] = _mm256_cvtpd_ps (y);
        }

        if (step >= lastStage)
        {
            const auto vector = carried[outputVector];
            const auto output = outputIsHigh ? _mm_movehl_ps (vector, vector) : vector;
            const auto sample = step - lastStage;
            _mm_store_ss (outLeft + sample, output);
            _mm_store_ss (outRight + sample, _mm_shuffle_ps (output, output, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }

    auto check = _mm_setzero_pd();
    for (int k = 0; k < numStages; ++k)
        check = _mm_add_pd (check, _mm_add_pd (_mm_mul_pd (_mm_load_pd (cascade.z1[k]), _mm_setzero_pd()),
                                               _mm_mul_pd (_mm_load_pd (cascade.z2[k]), _mm_setzero_pd())));

    // Zero times a state is NaN exactly when the state is infinite or NaN.
    return _mm_movemask_pd (_mm_cmpunord_pd (check, check)) == 0;
}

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

    auto p = _mm256_set1_pd (C::c11);
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c10));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c9));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c8));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c7));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c6));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c5));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c4));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c3));
    p      = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (C::c2));
    p      = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (p, r), r), r);

    const auto exponent = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (_mm256_set1_pd (C::rounding)));
    const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (exponent, _mm256_set1_epi64x (1023)), 52));

    const auto e = _mm256_add_pd (_mm256_mul_pd (scale, p), _mm256_sub_pd (scale, _mm256_set1_pd (1.0)));
    auto t       = _mm256_div_pd (e, _mm256_add_pd (e, _mm256_set1_pd (2.0)));
    t            = _mm256_or_pd (t, _mm256_and_pd (x, signMask));
    return _mm256_blendv_pd (t, x, isNaN);
}
} // namespace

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
