/*
 * Ties two FFTW plans to one pair of buffers for the object's lifetime, so callers fill one
 * buffer, run a transform and read the other.
 */
#include "RealTransform.h"

#include "FftwPlanning.h"

#include <fftw3.h>

#include <algorithm>

namespace Tolvane
{
RealTransform::RealTransform (int newSize) : size (newSize)
{
    // FFTW's planner is not thread-safe by default, so this precedes the planning calls.
    makeFftwPlanningThreadSafe();

    timeData = fftwf_alloc_real ((size_t) size);
    // std::complex<float> and fftwf_complex are both two adjacent floats, which is what makes the
    // casts work.
    binData  = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((size_t) size / 2 + 1));
    std::fill_n (timeData, size, 0.0f);
    std::fill_n (binData, size / 2 + 1, std::complex<float> {});

    auto* bins  = reinterpret_cast<fftwf_complex*> (binData);
    forwardPlan = fftwf_plan_dft_r2c_1d (size, timeData, bins, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (size, bins, timeData, FFTW_ESTIMATE);
}

RealTransform::~RealTransform()
{
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (timeData);
    fftwf_free (binData);
}

void RealTransform::forward() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
}

void RealTransform::inverse() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
}
} // namespace Tolvane
