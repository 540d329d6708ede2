#pragma once

namespace Tolvane
{
/** One channel's spectrum in split format: real parts and imaginary parts apart. */
struct SplitSpectrum
{
    float* real = nullptr;
    float* imag = nullptr;
};

/** sum[c] += x[c] * h, bin by bin, for numChannels channels (one or two) over one kernel partition h: the
    convolution's multiply-add. The kernel is read once for both channels. Every instruction set gives the bits
    of the plain formula (sumRe + (xRe hRe - xIm hIm), sumIm + (xRe hIm + xIm hRe)). */
void multiplyAccumulate (const float* hReal, const float* hImag, const SplitSpectrum* x, const SplitSpectrum* sum,
                         int numChannels, int numBins) noexcept;
} // namespace Tolvane
