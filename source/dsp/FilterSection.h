#pragma once

#include "FilterParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Tolvane
{
//==============================================================================
/** One second-order stage, normalised to a0 = 1. */
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /** Linear magnitude of this stage at a frequency. */
    float getMagnitudeAt (float frequency, float sampleRate) const noexcept;
};

//==============================================================================
/** One high-pass or low-pass filter for one channel: a cascade of up to 16 biquad stages. */
class FilterSection
{
public:
    static constexpr int maxStages = 16;

    struct Stage
    {
        BiquadCoeffs coeffs;
        double z1 = 0.0, z2 = 0.0;
    };

    /** Stores the sample rate (44100 when not positive) and clears the states. */
    void prepare (double newSampleRate) noexcept;

    /** Clears the states; the design stays. */
    void reset() noexcept;

    /** Clears the states when one of them is no longer finite: a non-finite input would poison the recursion. */
    void resetIfNotFinite() noexcept;

    /** Designs the cascade for the stored sample rate. States are kept. */
    void updateCoefficients (bool isHighPass, float frequency, FilterSlope slope, float curve, float resonance) noexcept;

    /** Takes another section's design (prepared at the same rate); the states are kept. */
    void copyDesignFrom (const FilterSection& other) noexcept;

    /** Linear magnitude of the whole cascade at a frequency; 1 when disabled. */
    float getMagnitudeAt (float frequency) const noexcept;

    /** Runs one sample through the active stages. */
    float processSample (float input) noexcept;

    double sampleRate = 44100.0;
    bool enabled      = true;
    int numStages     = 2;
    std::array<Stage, maxStages> stages {};
};
} // namespace Tolvane
