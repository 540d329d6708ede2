#pragma once

#include <complex>

namespace Tolvane
{
/** FFTW's single-precision real transform of one size, out of place between two aligned buffers it owns.
    Planned that way FFTW runs without allocating, which its in-place plans on unaligned buffers do not
    (those are what the framework's FFT class makes). The linear-phase designer's transform; the convolution
    on the audio thread uses PairedTransform. */
class RealTransform
{
public:
    explicit RealTransform (int size);
    ~RealTransform();

    RealTransform (const RealTransform&)            = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int getSize() const noexcept { return size; }

    /** The size real samples. */
    float* samples() noexcept { return timeData; }

    /** The size / 2 + 1 bins, DC first. */
    std::complex<float>* bins() noexcept { return binData; }

    /** samples to bins. */
    void forward() noexcept;

    /** bins to samples, unscaled: a round trip multiplies by the size. The bins are overwritten. */
    void inverse() noexcept;

private:
    int size                     = 0;
    float* timeData              = nullptr;
    std::complex<float>* binData = nullptr;
    void* forwardPlan            = nullptr;
    void* inversePlan            = nullptr;
};
} // namespace Tolvane
