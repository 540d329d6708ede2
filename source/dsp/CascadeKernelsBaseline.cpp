#include "CascadeKernels.h"

#include <emmintrin.h>

namespace Tolvane
{
// Defined in CascadeKernelsAvx2.cpp, which is compiled for AVX2; only called after the run-time check.
namespace Avx2
{
bool processCascade (StereoCascade&, const float*, const float*, float*, float*, int) noexcept;
void saturateInPlace (float*, int) noexcept;
} // namespace Avx2

namespace
{
/** Keeps each value unless its magnitude is below 1e-25 (NaN is kept, as a scalar `abs (z) < 1e-25` test does). */
inline __m128d flushTiny (__m128d z) noexcept
{
    const auto magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
    const auto keep          = _mm_cmpnlt_pd (_mm_and_pd (z, magnitudeMask), _mm_set1_pd (1e-25));
    return _mm_and_pd (z, keep);
}

/** One stage for both channels: lanes are (left, right). */
bool processCascadeBaseline (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                             float* outRight, int numSamples) noexcept
{
    const auto numStages = cascade.numStages;
    const auto lastStage = numStages - 1;

    // Each stage's latest output, rounded to float: the next stage's input one step later.
    __m128 carried[StereoCascade::capacity];
    for (auto& value : carried)
        value = _mm_setzero_ps();

    for (int step = 0; step < numSamples + lastStage; ++step)
    {
        // Stage k works on sample step - k; only stages with a sample inside the run take part.
        const auto first = step - numSamples + 1 > 0 ? step - numSamples + 1 : 0;
        const auto last  = step < lastStage ? step : lastStage;

        for (int k = last; k >= first; --k)
        {
            const auto inputPair = k == 0 ? _mm_unpacklo_ps (_mm_load_ss (inLeft + step), _mm_load_ss (inRight + step))
                                          : carried[k - 1];
            const auto x  = _mm_cvtps_pd (inputPair);
            const auto z1 = _mm_load_pd (cascade.z1[k]);
            const auto z2 = _mm_load_pd (cascade.z2[k]);

            const auto y = _mm_add_pd (_mm_mul_pd (_mm_load_pd (cascade.b0[k]), x), z1);
            const auto newZ1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_load_pd (cascade.b1[k]), x),
                                                       _mm_mul_pd (_mm_load_pd (cascade.a1[k]), y)),
                                           z2);
            const auto newZ2 = _mm_sub_pd (_mm_mul_pd (_mm_load_pd (cascade.b2[k]), x),
                                           _mm_mul_pd (_mm_load_pd (cascade.a2[k]), y));

            _mm_store_pd (cascade.z1[k], flushTiny (newZ1));
            _mm_store_pd (cascade.z2[k], flushTiny (newZ2));
            carried[k] = _mm_cvtpd_ps (y);
        }

        if (step >= lastStage)
        {
            const auto output = carried[lastStage];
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

inline __m128d saturatePair (__m128d x) noexcept
{
    namespace C = SaturationConstants;

    const auto signMask = _mm_castsi128_pd (_mm_set1_epi64x ((long long) 0x8000000000000000ull));
    const auto isNaN    = _mm_cmpunord_pd (x, x);
    const auto a        = _mm_min_pd (_mm_andnot_pd (signMask, x), _mm_set1_pd (C::limit));
    const auto y        = _mm_add_pd (a, a);
    const auto shifted  = _mm_add_pd (_mm_mul_pd (y, _mm_set1_pd (C::invLn2)), _mm_set1_pd (C::rounding));
    const auto k        = _mm_sub_pd (shifted, _mm_set1_pd (C::rounding));
    const auto r = _mm_sub_pd (_mm_sub_pd (y, _mm_mul_pd (k, _mm_set1_pd (C::ln2High))), _mm_mul_pd (k, _mm_set1_pd (C::ln2Low)));

    auto p = _mm_set1_pd (C::c11);
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c10));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c9));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c8));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c7));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c6));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c5));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c4));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c3));
    p      = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (C::c2));
    p      = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (p, r), r), r);

    const auto exponent = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (_mm_set1_pd (C::rounding)));
    const auto scale    = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (exponent, _mm_set1_epi64x (1023)), 52));

    const auto e = _mm_add_pd (_mm_mul_pd (scale, p), _mm_sub_pd (scale, _mm_set1_pd (1.0)));
    auto t       = _mm_div_pd (e, _mm_add_pd (e, _mm_set1_pd (2.0)));
    t            = _mm_or_pd (t, _mm_and_pd (x, signMask));
    return _mm_or_pd (_mm_and_pd (isNaN, x), _mm_andnot_pd (isNaN, t));
}

void saturateBaseline (float* samples, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto input = _mm_loadu_ps (samples + i);
        const auto low   = _mm_cvtpd_ps (saturatePair (_mm_cvtps_pd (input)));
        const auto high  = _mm_cvtpd_ps (saturatePair (_mm_cvtps_pd (_mm_movehl_ps (input, input))));
        _mm_storeu_ps (samples + i, _mm_movelh_ps (low, high));
    }

    for (; i < numSamples; ++i)
        samples[i] = saturate (samples[i]);
}
} // namespace

//==============================================================================
bool isKernelSetSupported (KernelSet set) noexcept
{
    if (set == KernelSet::avx2)
        return __builtin_cpu_supports ("avx2");

    return true;
}

KernelSet getBestKernelSet() noexcept
{
    return isKernelSetSupported (KernelSet::avx2) ? KernelSet::avx2 : KernelSet::baseline;
}

bool processCascade (KernelSet set, StereoCascade& cascade, const float* inLeft, const float* inRight,
                     float* outLeft, float* outRight, int numSamples) noexcept
{
    if (set == KernelSet::avx2)
        return Avx2::processCascade (cascade, inLeft, inRight, outLeft, outRight, numSamples);

    return processCascadeBaseline (cascade, inLeft, inRight, outLeft, outRight, numSamples);
}

void saturateInPlace (KernelSet set, float* samples, int numSamples) noexcept
{
    if (set == KernelSet::avx2)
        Avx2::saturateInPlace (samples, numSamples);
    else
        saturateBaseline (samples, numSamples);
}
} // namespace Tolvane
