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

//==============================================================================
// Two real signals through one complex transform, as first + i second.

/** Writes numSamples complex samples, first's as the real parts and second's as the imaginary parts. */
void interleavePair (const float* first, const float* second, float* complexSamples, int numSamples) noexcept;

/** Takes a complex block's real parts into first and its imaginary parts into second. */
void deinterleavePair (const float* complexSamples, float* first, float* second, int numSamples) noexcept;

/** From the size bins of the transform of first + i second (interleaved), each signal's bins 0 to size / 2. */
void splitPairedSpectrum (const float* bins, int size, SplitSpectrum first, SplitSpectrum second) noexcept;

/** The reverse: the size bins whose inverse transform is first + i second, from each one's bins 0 to size / 2
    (which the imaginary parts at 0 and size / 2 are left out of, as a real signal has none there). */
void joinPairedSpectrum (SplitSpectrum first, SplitSpectrum second, int size, float* bins) noexcept;
} // namespace Tolvane
