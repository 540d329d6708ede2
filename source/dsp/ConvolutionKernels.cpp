// The convolution's complex multiply-add and the packing of two real signals into one complex transform, written
// once over Highway's portable vectors and compiled for every target Highway offers. Lanes are consecutive bins
// of one channel; the kernel's vector is loaded once and used for both channels. Separate multiplies and adds
// (this file is compiled without contraction), so every target gives the plain formula's bits.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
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

template <int numChannels>
void MultiplyAccumulateChannels (const float* HWY_RESTRICT hRe, const float* HWY_RESTRICT hIm, const SplitSpectrum* x,
                                 const SplitSpectrum* sum, int numBins)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);

    auto k = 0;
    for (; k + lanes <= numBins; k += lanes)
    {
        const auto hr = hn::LoadU (d, hRe + k);
        const auto hi = hn::LoadU (d, hIm + k);
        for (int c = 0; c < numChannels; ++c)
        {
            const auto xr = hn::LoadU (d, x[c].real + k);
            const auto xi = hn::LoadU (d, x[c].imag + k);
            // sumRe += xRe hRe - xIm hIm; sumIm += xRe hIm + xIm hRe
            const auto re = hn::Sub (hn::Mul (xr, hr), hn::Mul (xi, hi));
            const auto im = hn::Add (hn::Mul (xr, hi), hn::Mul (xi, hr));
            hn::StoreU (hn::Add (hn::LoadU (d, sum[c].real + k), re), d, sum[c].real + k);
            hn::StoreU (hn::Add (hn::LoadU (d, sum[c].imag + k), im), d, sum[c].imag + k);
        }
    }

    for (; k < numBins; ++k)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto xr = x[c].real[k], xi = x[c].imag[k];
            sum[c].real[k] += xr * hRe[k] - xi * hIm[k];
            sum[c].imag[k] += xr * hIm[k] + xi * hRe[k];
        }
    }
}

void MultiplyAccumulateImpl (const float* hRe, const float* hIm, const SplitSpectrum* x, const SplitSpectrum* sum,
                             int numChannels, int numBins)
{
    if (numChannels == 2)
        MultiplyAccumulateChannels<2> (hRe, hIm, x, sum, numBins);
    else
        MultiplyAccumulateChannels<1> (hRe, hIm, x, sum, numBins);
}
void InterleavePairImpl (const float* HWY_RESTRICT first, const float* HWY_RESTRICT second,
                         float* HWY_RESTRICT complexSamples, int numSamples)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);

    auto n = 0;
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
        hn::LoadInterleaved2 (d, bins + 2 * (size - k - lanes + 1), bRe, bIm);
        bRe = hn::Reverse (d, bRe);
        bIm = hn::Reverse (d, bIm);

        hn::StoreU (hn::Mul (hn::Add (aRe, bRe), scale), d, first.real + k);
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

        hn::StoreInterleaved2 (hn::Sub (fRe, sIm), hn::Add (fIm, sRe), d, bins + 2 * k);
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
HWY_EXPORT (MultiplyAccumulateImpl);

void multiplyAccumulate (const float* hReal, const float* hImag, const SplitSpectrum* x, const SplitSpectrum* sum,
                         int numChannels, int numBins) noexcept
{
    HWY_DYNAMIC_DISPATCH (MultiplyAccumulateImpl) (hReal, hImag, x, sum, numChannels, numBins);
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
