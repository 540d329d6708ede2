/*
 * Runs a cascade of second-order filter stages over a stereo signal with SSE2, saturates blocks of
 * samples, and picks between these kernels and the AVX2 ones. Audio is cut into tiles of
 * interleaved left and right pairs, and each tile passes through groups of up to eight stages that
 * keep their states in registers. The states live in the StereoCascade the caller passes in: a
 * group loads its share, runs the tile and writes them back, so the next tile continues from
 * there. The functions at the end take a KernelSet and forward to one of the two implementations.
 */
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
    // The negated comparison is true for NaN. A plain "greater or equal" would be false there and
    // turn NaN into zero, hiding it from the check at the end of processCascadeBaseline.
    const auto keep          = _mm_cmpnlt_pd (_mm_and_pd (z, magnitudeMask), _mm_set1_pd (1e-25));
    return _mm_and_pd (z, keep);
}

constexpr int tileSize       = 512;
constexpr int stagesPerGroup = 8; // so the states of a group stay in registers

/** Consecutive stages run together as one wavefront; each vector is one stage of both channels. */
template <int numStages>
class StageGroup
{
public:
    StageGroup (StereoCascade& c, int firstStage) noexcept : cascade (c), first (firstStage)
    {
        for (int k = 0; k < numStages; ++k)
        {
            // These are aligned loads, so each row of the cascade's arrays must sit on a 16-byte
            // boundary, left channel first.
            z1[k]      = _mm_load_pd (cascade.z1[first + k]);
            z2[k]      = _mm_load_pd (cascade.z2[first + k]);
            carried[k] = _mm_setzero_ps();
        }
    }

    /** Runs interleaved (left, right) pairs through the group; output may alias input. */
    void process (const float* input, float* output, int numSamples) noexcept
    {
        // Stage k handles sample step - k. Eight stages over 512 samples take 519 steps: 0 to 6
        // fill the wavefront, 7 to 511 keep all stages busy, and 512 to 518 drain it.
        constexpr auto lastStage = numStages - 1;
        const auto numSteps      = numSamples + lastStage;

        // With so few samples no step has all stages busy. Three samples through eight stages take
        // ten steps, and step 5 runs stages 5 down to 3 on samples 0 to 2.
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
                const auto inputPair = loadPair (input, step);
                // Last stage first, because stage k reads carried[k - 1] from the previous step.
                // Going upwards would overwrite that value before it is read.
                for (int k = lastStage; k >= 0; --k)
                    compute (k, inputPair);
                // The write index trails the read index by lastStage, so working in place does not
                // destroy input that is still to be read.
                storePair (output, step - lastStage, carried[lastStage]);
            }

            for (int step = numSamples; step < numSteps; ++step)
                partialStep (input, output, step, numSamples);
        }

        for (int k = 0; k < numStages; ++k)
        {
            _mm_store_pd (cascade.z1[first + k], z1[k]);
            _mm_store_pd (cascade.z2[first + k], z2[k]);
        }
    }

private:
    static __m128 loadPair (const float* pairs, int index) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * index)));
    }

    static void storePair (float* pairs, int index, __m128 pair) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (pairs + 2 * index), _mm_castps_pd (pair));
    }

    /** One stage of both channels: the arithmetic of each lane is exactly the scalar recursion. */
    void compute (int k, __m128 inputPair) noexcept
    {
        const auto stage = first + k;
        const auto x     = _mm_cvtps_pd (k == 0 ? inputPair : carried[k - 1]);
        // y needs the old z1, and the new z1 needs the old z2, so these updates must stay in this
        // order.
        const auto y     = _mm_add_pd (_mm_mul_pd (_mm_load_pd (cascade.b0[stage]), x), z1[k]);
        z1[k]            = flushTiny (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_load_pd (cascade.b1[stage]), x),
                                                              _mm_mul_pd (_mm_load_pd (cascade.a1[stage]), y)),
                                                  z2[k]));
        z2[k]            = flushTiny (_mm_sub_pd (_mm_mul_pd (_mm_load_pd (cascade.b2[stage]), x),
                                                  _mm_mul_pd (_mm_load_pd (cascade.a2[stage]), y)));
        // Rounding to float between stages matches FilterSection::processSample, so a run can be
        // redone there with the same arithmetic.
        carried[k]       = _mm_cvtpd_ps (y);
    }

    /** Filling or draining: only stages whose sample (step - k) lies inside the run take part. */
    void partialStep (const float* input, float* output, int step, int numSamples) noexcept
    {
        constexpr auto lastStage = numStages - 1;
        const auto lowest        = step - numSamples + 1 > 0 ? step - numSamples + 1 : 0;
        const auto highest       = step < lastStage ? step : lastStage;
        // Once the input has ended, lowest is at least 1, so stage 0 does not run and the zero
        // pair is not read.
        const auto inputPair     = step < numSamples ? loadPair (input, step) : _mm_setzero_ps();

        for (int k = highest; k >= lowest; --k)
            compute (k, inputPair);

        if (step >= lastStage)
            storePair (output, step - lastStage, carried[lastStage]);
    }

    StereoCascade& cascade;
    const int first;
    __m128d z1[numStages], z2[numStages];
    __m128 carried[numStages];
};

template <int numStages>
void runGroup (StereoCascade& cascade, int firstStage, float* pairs, int numSamples) noexcept
{
    StageGroup<numStages> group (cascade, firstStage);
    group.process (pairs, pairs, numSamples);
}

// For 20 stages and 1200 samples the tiles are 512, 512 and 176 long, each run through groups of
// 8, 8 and 4 stages. Output may be the same memory as input, since a tile is read completely
// before it is written. Returns false when a final state is infinite or NaN; the output has been
// written by then.
bool processCascadeBaseline (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                             float* outRight, int numSamples) noexcept
{
    const auto numStages = cascade.numStages;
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
            // The group size is a template argument, so the run-time count has to be mapped to one
            // of eight instantiations.
            switch (numStages - firstStage < stagesPerGroup ? numStages - firstStage : stagesPerGroup)
            {
                case 1:  runGroup<1> (cascade, firstStage, pairs, length); break;
                case 2:  runGroup<2> (cascade, firstStage, pairs, length); break;
                case 3:  runGroup<3> (cascade, firstStage, pairs, length); break;
                case 4:  runGroup<4> (cascade, firstStage, pairs, length); break;
                case 5:  runGroup<5> (cascade, firstStage, pairs, length); break;
                case 6:  runGroup<6> (cascade, firstStage, pairs, length); break;
                case 7:  runGroup<7> (cascade, firstStage, pairs, length); break;
                default: runGroup<8> (cascade, firstStage, pairs, length); break;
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

// Computes tanh (x) as e / (e + 2) with e = exp (2|x|) - 1. The exponential is split into 2^k
// times exp (r), with r small enough for a short polynomial.
inline __m128d saturatePair (__m128d x) noexcept
{
    namespace C = SaturationConstants;

    const auto signMask = _mm_castsi128_pd (_mm_set1_epi64x ((long long) 0x8000000000000000ull));
    const auto isNaN    = _mm_cmpunord_pd (x, x);
    // min returns its second operand when the first is NaN, so a NaN lane runs on with the limit
    // and gets its NaN back in the final select.
    const auto a        = _mm_min_pd (_mm_andnot_pd (signMask, x), _mm_set1_pd (C::limit));
    const auto y        = _mm_add_pd (a, a);
    // Adding the large constant rounds y / ln 2 to an integer held in the low mantissa bits. For y
    // = 2 the quotient is 2.885, so k is 3 and r is 2 - 2.0794 = -0.0794.
    const auto shifted  = _mm_add_pd (_mm_mul_pd (y, _mm_set1_pd (C::invLn2)), _mm_set1_pd (C::rounding));
    const auto k        = _mm_sub_pd (shifted, _mm_set1_pd (C::rounding));
    // ln 2 is subtracted in two parts, so r keeps low bits that a single rounded product would
    // lose.
    const auto r = _mm_sub_pd (_mm_sub_pd (y, _mm_mul_pd (k, _mm_set1_pd (C::ln2High))), _mm_mul_pd (k, _mm_set1_pd (C::ln2Low)));

    const auto r2 = _mm_mul_pd (r, r);
    const auto r4 = _mm_mul_pd (r2, r2);
    const auto q0 = _mm_add_pd (_mm_set1_pd (C::c2), _mm_mul_pd (_mm_set1_pd (C::c3), r));
    const auto q1 = _mm_add_pd (_mm_set1_pd (C::c4), _mm_mul_pd (_mm_set1_pd (C::c5), r));
    const auto q2 = _mm_add_pd (_mm_set1_pd (C::c6), _mm_mul_pd (_mm_set1_pd (C::c7), r));
    const auto q3 = _mm_add_pd (_mm_set1_pd (C::c8), _mm_mul_pd (_mm_set1_pd (C::c9), r));
    const auto p  = _mm_add_pd (r, _mm_mul_pd (r2, _mm_add_pd (_mm_add_pd (q0, _mm_mul_pd (q1, r2)), _mm_mul_pd (_mm_add_pd (q2, _mm_mul_pd (q3, r2)), r4))));

    const auto exponent = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (_mm_set1_pd (C::rounding)));
    // Builds 2^k from its bits: k = 3 gives a biased exponent of 1026, which is 8.0.
    const auto scale    = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (exponent, _mm_set1_epi64x (1023)), 52));

    // With k = 0 the second term is exactly zero, so small inputs keep the precision of p. For y =
    // 2 this is 8 * -0.0764 + 7 = 6.389, and 6.389 / 8.389 = 0.7616, which is tanh (1).
    const auto e = _mm_add_pd (_mm_mul_pd (scale, p), _mm_sub_pd (scale, _mm_set1_pd (1.0)));
    auto t       = _mm_div_pd (e, _mm_add_pd (e, _mm_set1_pd (2.0)));
    t            = _mm_or_pd (t, _mm_and_pd (x, signMask));
    return _mm_or_pd (_mm_and_pd (isNaN, x), _mm_andnot_pd (isNaN, t));
}

void saturateBaseline (float* samples, int numSamples) noexcept
{
    // Ten samples make two vectors of four and two scalar calls. The loads are unaligned, so any
    // float pointer will do.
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
    // The set is not checked here: asking for avx2 on a processor without it would execute illegal
    // instructions, so callers go through isKernelSetSupported or getBestKernelSet first.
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
