#pragma once

#include "ConvolutionKernels.h"

#include <complex>
#include <vector>

namespace Tolvane
{
/** Two real signals of one length through one complex FFTW transform, the first as its real part and the second
    as its imaginary part: about the cost of one real transform of that length instead of two. The spectra are
    told apart after the forward transform and put together before the inverse.

    The plans are measured: FFTW times its candidates, which takes most of a second for the first transform of a
    size in a process (the next of that size is planned at once), so build one away from the message and audio
    threads. Running it allocates nothing. */
class PairedTransform
{
public:
    explicit PairedTransform (int size);
    ~PairedTransform();

    PairedTransform (const PairedTransform&)            = delete;
    PairedTransform& operator= (const PairedTransform&) = delete;

    int getSize() const noexcept { return size; }
    int numBins() const noexcept { return size / 2 + 1; }

    /** Each signal's size samples to its numBins bins, DC first. A null second signal is silence; a second
        spectrum with null pointers is not wanted. */
    void forward (const float* first, const float* second, SplitSpectrum firstSpectrum,
                  SplitSpectrum secondSpectrum) noexcept;

    /** Each spectrum's numBins bins back to samples, unscaled (a round trip multiplies by the size), of which
        numSamples from sample start are written out. A second spectrum with null pointers is silence; a null
        second output is not wanted. */
    void inverse (SplitSpectrum firstSpectrum, SplitSpectrum secondSpectrum, int start, int numSamples, float* first,
                  float* second) noexcept;

private:
    int size                      = 0;
    std::complex<float>* timeData = nullptr;
    std::complex<float>* freqData = nullptr;
    void* forwardPlan             = nullptr;
    void* inversePlan             = nullptr;
    std::vector<float> silence; // a left-out signal or spectrum, never written
    std::vector<float> discard; // where what the caller does not want goes
};
} // namespace Tolvane
