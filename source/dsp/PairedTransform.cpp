/*
 * Packs two real signals into one complex buffer, transforms them together with FFTW and separates
 * the results, and does the reverse on the way back. forward and inverse share the two work
 * buffers, so calls on one object must not overlap.
 */
#include "PairedTransform.h"

#include "FftwPlanning.h"

#include <fftw3.h>

#include <algorithm>

namespace Tolvane
{
PairedTransform::PairedTransform (int newSize) : size (newSize)
{
    // Comes before any planning, since FFTW's planner is not thread-safe by default.
    makeFftwPlanningThreadSafe();

    timeData = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((size_t) size));
    freqData = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((size_t) size));

    // Measured plans are several times faster than estimated ones for complex transforms of these sizes.
    auto* time  = reinterpret_cast<fftwf_complex*> (timeData);
    auto* freq  = reinterpret_cast<fftwf_complex*> (freqData);
    forwardPlan = fftwf_plan_dft_1d (size, time, freq, FFTW_FORWARD, FFTW_MEASURE);
    inversePlan = fftwf_plan_dft_1d (size, freq, time, FFTW_BACKWARD, FFTW_MEASURE);

    // Measuring overwrites the arrays, so they are cleared after planning, not before. The plans
    // stay tied to these two arrays.
    std::fill_n (timeData, size, std::complex<float> {});
    std::fill_n (freqData, size, std::complex<float> {});
    // Room for size samples or for a spectrum's real and imaginary halves: a size of 1024 has 513
    // bins, so 1026 floats.
    silence.assign ((size_t) size + 2, 0.0f);
    discard.assign ((size_t) size + 2, 0.0f);
}

PairedTransform::~PairedTransform()
{
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (timeData);
    fftwf_free (freqData);
}

void PairedTransform::forward (const float* first, const float* second, SplitSpectrum firstSpectrum,
                               SplitSpectrum secondSpectrum) noexcept
{
    interleavePair (first, second != nullptr ? second : silence.data(), reinterpret_cast<float*> (timeData), size);
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));

    // The split writes both spectra regardless, so an unwanted one needs somewhere to go.
    if (secondSpectrum.real == nullptr)
        secondSpectrum = { discard.data(), discard.data() + numBins() };

    splitPairedSpectrum (reinterpret_cast<const float*> (freqData), size, firstSpectrum, secondSpectrum);
}

void PairedTransform::inverse (SplitSpectrum firstSpectrum, SplitSpectrum secondSpectrum, int start, int numSamples,
                               float* first, float* second) noexcept
{
    if (secondSpectrum.real == nullptr)
        secondSpectrum = { silence.data(), silence.data() + numBins() };

    joinPairedSpectrum (firstSpectrum, secondSpectrum, size, reinterpret_cast<float*> (freqData));
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
    // start counts complex samples, one from each signal, and start + numSamples must stay within
    // size.
    deinterleavePair (reinterpret_cast<const float*> (timeData + start), first,
                      second != nullptr ? second : discard.data(), numSamples);
}
} // namespace Tolvane
