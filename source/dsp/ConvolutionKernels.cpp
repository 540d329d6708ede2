// The convolution's complex multiply-add, written once over Highway's portable vectors and compiled for every
// target Highway offers. Lanes are consecutive bins of one channel; the kernel's vector is loaded once and used
// for both channels. Separate multiplies and adds (this file is compiled without contraction), so every target
// gives the plain formula's bits.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/ConvolutionKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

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
} // namespace Tolvane
#endif
