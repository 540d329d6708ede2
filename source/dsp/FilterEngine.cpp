#include "FilterEngine.h"

namespace Tolvane
{
float BiquadCoeffs::getMagnitudeAt (float, float) const noexcept { return 1.0f; }

void FilterSection::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reset();
}

void FilterSection::reset() noexcept
{
    for (auto& stage : stages)
        stage.z1 = stage.z2 = 0.0;
}

void FilterSection::updateCoefficients (bool, float, FilterSlope, float, float) noexcept {}

float FilterSection::getMagnitudeAt (float) const noexcept { return 1.0f; }

float FilterSection::processSample (float input) noexcept { return input; }

void FilterEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate   = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlockSize = juce::jmax (maximumBlockSize, 16384);
}

void FilterEngine::reset() noexcept {}

void FilterEngine::setParameters (const FilterParams& newParams) noexcept { params = newParams; }

void FilterEngine::setOversamplingEnabled (bool shouldOversample) noexcept { params.oversampling2x = shouldOversample; }

void FilterEngine::setDeltaMonitoring (bool shouldMonitorDelta) noexcept
{
    deltaRequested.store (shouldMonitorDelta, std::memory_order_release);
}

void FilterEngine::setAuditionFocus (AuditionFocus) noexcept {}

void FilterEngine::processStereo (float*, float*, int) noexcept
{
    deltaMonitoring = deltaRequested.load (std::memory_order_acquire);
}

float FilterEngine::calculateAnalyticalMagnitude (const FilterParams&, float, double) noexcept { return 1.0f; }
} // namespace Tolvane
