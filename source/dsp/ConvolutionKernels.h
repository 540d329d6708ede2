#pragma once

namespace Tolvane
{
/** One channel's spectrum in split format: real parts and imaginary parts apart. */
struct SplitSpectrum
{
    float* real = nullptr;
    float* imag = nullptr;
};

/** One term of the convolution's sum: a kernel partition and, per channel, the block of history it meets. */
struct ConvolutionTerm
{
    const float* hReal = nullptr;
    const float* hImag = nullptr;
    SplitSpectrum x[2];
};

/** sum[c] += x[c] * h for each term in turn, bin by bin from firstBin to endBin, for numChannels channels (one
    or two): the convolution's multiply-add. Each bin's sum stays in a register over the terms, and each kernel
    partition is read once for both channels. Every instruction set gives the bits of the plain formula, term
    after term (sumRe + (xRe hRe - xIm hIm), sumIm + (xRe hIm + xIm hRe)). */
void multiplyAccumulate (const ConvolutionTerm* terms, int numTerms, const SplitSpectrum* sum, int numChannels,
                         int firstBin, int endBin) noexcept;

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
