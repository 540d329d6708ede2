// The convolution's complex multiply-add and the packing of two real signals into one complex transform, written
// once over Highway's portable vectors and compiled for every target Highway offers. Lanes are consecutive bins
// of one channel; the kernel's vector is loaded once and used for both channels. Separate multiplies and adds
// (this file is compiled without contraction), so every target gives the plain formula's bits.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must keep naming this
// very file; every pass compiles the kernels below under another HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "dsp/ConvolutionKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <initializer_list>

#include "dsp/ConvolutionKernels.h"

HWY_BEFORE_NAMESPACE();
namespace Tolvane
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The channel count is a template argument so the sums below are arrays of fixed size. Bins are
// the outer loop and terms the inner one: a group's sums are read once, gather all terms and are
// written once. Results add to what sum already holds, so a caller starting a new sum clears it
// first.
template <int numChannels>
void MultiplyAccumulateChannels (const ConvolutionTerm* terms, int numTerms, const SplitSpectrum* sum, int firstBin,
                                 int endBin)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);

    auto k = firstBin;
    // Whole vectors run while they fit: firstBin 0 and endBin 513 with 8 lanes take 64 rounds up
    // to bin 511 and leave bin 512 to the scalar loop.
    for (; k + lanes <= endBin; k += lanes)
    {
        // Arrays of vectors need a vector type whose size is known at compile time, which the SVE
        // and RVV types lack; the targets disabled at the top are of those kinds.
        hn::Vec<decltype (d)> sumRe[numChannels], sumIm[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            sumRe[c] = hn::LoadU (d, sum[c].real + k);
            sumIm[c] = hn::LoadU (d, sum[c].imag + k);
        }

        for (int t = 0; t < numTerms; ++t)
        {
            const auto& term = terms[t];
            const auto hr    = hn::LoadU (d, term.hReal + k);
            const auto hi    = hn::LoadU (d, term.hImag + k);
            for (int c = 0; c < numChannels; ++c)
            {
                const auto xr = hn::LoadU (d, term.x[c].real + k);
                const auto xi = hn::LoadU (d, term.x[c].imag + k);
                // sumRe += xRe hRe - xIm hIm; sumIm += xRe hIm + xIm hRe
                sumRe[c] = hn::Add (sumRe[c], hn::Sub (hn::Mul (xr, hr), hn::Mul (xi, hi)));
                sumIm[c] = hn::Add (sumIm[c], hn::Add (hn::Mul (xr, hi), hn::Mul (xi, hr)));
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            hn::StoreU (sumRe[c], d, sum[c].real + k);
            hn::StoreU (sumIm[c], d, sum[c].imag + k);
        }
    }

    // The leftover bins take their terms in the same order and grouping as the vector loop. Float
    // addition is not associative, so another order would make a bin's bits depend on the lane
    // count.
    for (; k < endBin; ++k)
    {
        for (int t = 0; t < numTerms; ++t)
        {
            const auto& term = terms[t];
            for (int c = 0; c < numChannels; ++c)
            {
                const auto xr = term.x[c].real[k], xi = term.x[c].imag[k];
                sum[c].real[k] += xr * term.hReal[k] - xi * term.hImag[k];
                sum[c].imag[k] += xr * term.hImag[k] + xi * term.hReal[k];
            }
        }
    }
}

void MultiplyAccumulateImpl (const ConvolutionTerm* terms, int numTerms, const SplitSpectrum* sum, int numChannels,
                             int firstBin, int endBin)
{
    // Any count other than 2 runs as one channel, so sum[0] and each term's x[0] must be valid
    // whatever the count.
    if (numChannels == 2)
        MultiplyAccumulateChannels<2> (terms, numTerms, sum, firstBin, endBin);
    else
        MultiplyAccumulateChannels<1> (terms, numTerms, sum, firstBin, endBin);
}

void InterleavePairImpl (const float* HWY_RESTRICT first, const float* HWY_RESTRICT second,
                         float* HWY_RESTRICT complexSamples, int numSamples)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);

    auto n = 0;
    // Each round reads one vector from either input and writes twice as many floats, so
    // complexSamples holds 2 * numSamples. The restrict qualifiers rule out working in place.
    for (; n + lanes <= numSamples; n += lanes)
        hn::StoreInterleaved2 (hn::LoadU (d, first + n), hn::LoadU (d, second + n), d, complexSamples + 2 * n);

    for (; n < numSamples; ++n)
    {
        complexSamples[2 * n]     = first[n];
        complexSamples[2 * n + 1] = second[n];
    }
}

void DeinterleavePairImpl (const float* HWY_RESTRICT complexSamples, float* HWY_RESTRICT first,
                           float* HWY_RESTRICT second, int numSamples)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);

    auto n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        hn::Vec<decltype (d)> re, im;
        hn::LoadInterleaved2 (d, complexSamples + 2 * n, re, im);
        hn::StoreU (re, d, first + n);
        hn::StoreU (im, d, second + n);
    }

    for (; n < numSamples; ++n)
    {
        first[n]  = complexSamples[2 * n];
        second[n] = complexSamples[2 * n + 1];
    }
}

// With Z the transform of first + i second, for 0 < k < size / 2 and b = conj Z[size - k]:
// first's bin k is (Z[k] + b) / 2 and second's is (Z[k] - b) / 2i.
void SplitPairedSpectrumImpl (const float* HWY_RESTRICT bins, int size, SplitSpectrum first, SplitSpectrum second)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto half  = size / 2;
    const auto scale = hn::Set (d, 0.5f);

    // Bins 0 and size / 2 are their own mirror, and a real signal's transform is real there, so
    // Z's real part is first's and its imaginary part second's without halving. The outputs
    // therefore need size / 2 + 1 entries, and size must be even.
    for (const auto k : { 0, half })
    {
        first.real[k]  = bins[2 * k];
        second.real[k] = bins[2 * k + 1];
        first.imag[k] = second.imag[k] = 0.0f;
    }

    auto k = 1;
    for (; k + lanes <= half; k += lanes)
    {
        hn::Vec<decltype (d)> aRe, aIm, bRe, bIm;
        hn::LoadInterleaved2 (d, bins + 2 * k, aRe, aIm);
        // The mirror bins run downwards, so the block is loaded from its lowest bin and then
        // reversed. With size 16, 4 lanes and k = 1 it starts at 16 - 1 - 4 + 1 = 12: bins 12 to
        // 15 become 15, 14, 13, 12, the partners of 1 to 4.
        hn::LoadInterleaved2 (d, bins + 2 * (size - k - lanes + 1), bRe, bIm);
        bRe = hn::Reverse (d, bRe);
        bIm = hn::Reverse (d, bIm);

        hn::StoreU (hn::Mul (hn::Add (aRe, bRe), scale), d, first.real + k);
        // bIm is the stored value, not yet conjugated, so the plus of Z[k] + b turns into a minus
        // here and second's minus into a plus below.
        hn::StoreU (hn::Mul (hn::Sub (aIm, bIm), scale), d, first.imag + k);
        hn::StoreU (hn::Mul (hn::Add (aIm, bIm), scale), d, second.real + k);
        hn::StoreU (hn::Mul (hn::Sub (bRe, aRe), scale), d, second.imag + k);
    }

    for (; k < half; ++k)
    {
        const auto aRe = bins[2 * k], aIm = bins[2 * k + 1];
        const auto bRe = bins[2 * (size - k)], bIm = bins[2 * (size - k) + 1];
        first.real[k]  = (aRe + bRe) * 0.5f;
        first.imag[k]  = (aIm - bIm) * 0.5f;
        second.real[k] = (aIm + bIm) * 0.5f;
        second.imag[k] = (bRe - aRe) * 0.5f;
    }
}

// Z[k] = F[k] + i S[k] and Z[size - k] = conj F[k] + i conj S[k], F and S the two spectra.
void JoinPairedSpectrumImpl (SplitSpectrum first, SplitSpectrum second, int size, float* HWY_RESTRICT bins)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto half  = size / 2;

    for (const auto k : { 0, half })
    {
        bins[2 * k]     = first.real[k];
        bins[2 * k + 1] = second.real[k];
    }

    auto k = 1;
    for (; k + lanes <= half; k += lanes)
    {
        const auto fRe = hn::LoadU (d, first.real + k), fIm = hn::LoadU (d, first.imag + k);
        const auto sRe = hn::LoadU (d, second.real + k), sIm = hn::LoadU (d, second.imag + k);

        // With F = 1 + 2i and S = 3 + 4i this gives Z[k] = -3 + 5i and Z[size - k] = 5 + i;
        // splitting those yields F and S again.
        hn::StoreInterleaved2 (hn::Sub (fRe, sIm), hn::Add (fIm, sRe), d, bins + 2 * k);
        // As k + lanes stays within size / 2, this upper block begins at size / 2 + 1 or above and
        // cannot overwrite the lower one.
        hn::StoreInterleaved2 (hn::Reverse (d, hn::Add (fRe, sIm)), hn::Reverse (d, hn::Sub (sRe, fIm)), d,
                               bins + 2 * (size - k - lanes + 1));
    }

    for (; k < half; ++k)
    {
        const auto fRe = first.real[k], fIm = first.imag[k], sRe = second.real[k], sIm = second.imag[k];
        bins[2 * k]              = fRe - sIm;
        bins[2 * k + 1]          = fIm + sRe;
        bins[2 * (size - k)]     = fRe + sIm;
        bins[2 * (size - k) + 1] = sRe - fIm;
    }
}
} // namespace HWY_NAMESPACE
} // namespace Tolvane
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tolvane
{
// The export builds the table of per-target versions from which the dispatch picks at run time by
// what the CPU supports. It sits under HWY_ONCE so that the public functions exist once, not per
// target.
HWY_EXPORT (MultiplyAccumulateImpl);

void multiplyAccumulate (const ConvolutionTerm* terms, int numTerms, const SplitSpectrum* sum, int numChannels,
                         int firstBin, int endBin) noexcept
{
    HWY_DYNAMIC_DISPATCH (MultiplyAccumulateImpl) (terms, numTerms, sum, numChannels, firstBin, endBin);
}

HWY_EXPORT (InterleavePairImpl);
HWY_EXPORT (DeinterleavePairImpl);
HWY_EXPORT (SplitPairedSpectrumImpl);
HWY_EXPORT (JoinPairedSpectrumImpl);

void interleavePair (const float* first, const float* second, float* complexSamples, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (InterleavePairImpl) (first, second, complexSamples, numSamples);
}

void deinterleavePair (const float* complexSamples, float* first, float* second, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (DeinterleavePairImpl) (complexSamples, first, second, numSamples);
}

void splitPairedSpectrum (const float* bins, int size, SplitSpectrum first, SplitSpectrum second) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitPairedSpectrumImpl) (bins, size, first, second);
}

void joinPairedSpectrum (SplitSpectrum first, SplitSpectrum second, int size, float* bins) noexcept
{
    HWY_DYNAMIC_DISPATCH (JoinPairedSpectrumImpl) (first, second, size, bins);
}
} // namespace Tolvane
#endif
