#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** Slope choices; the value is the slope parameters' choice index. */
enum FilterSlope : int
{
    Slope12 = 0,
    Slope24,
    Slope36,
    Slope48,
    Slope72,
    Slope96,
    Brickwall
};

/** Which filter's removed band delta monitoring plays. */
enum class AuditionFocus : int
{
    HighPass = 0,
    LowPass  = 1
};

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

    /** Designs the cascade for the stored sample rate. States are kept. */
    void updateCoefficients (bool isHighPass, float frequency, FilterSlope slope, float curve, float resonance) noexcept;

    /** Linear magnitude of the whole cascade at a frequency; 1 when disabled. */
    float getMagnitudeAt (float frequency) const noexcept;

    /** Runs one sample through the active stages. */
    float processSample (float input) noexcept;

    double sampleRate = 44100.0;
    bool enabled      = true;
    int numStages     = 2;
    std::array<Stage, maxStages> stages {};
};

//==============================================================================
/** One snapshot of every filter setting. */
struct FilterParams
{
    bool hpfEnabled             = false;
    float hpfFreq               = 80.0f;
    FilterSlope hpfSlope        = Slope24;
    float hpfCurve              = 0.0f;
    bool lpfEnabled             = false;
    float lpfFreq               = 12000.0f;
    FilterSlope lpfSlope        = Slope24;
    float lpfCurve              = 0.0f;
    float resonance             = 0.0f;
    bool bypass                 = false;
    bool oversampling2x         = false;
    AuditionFocus auditionFocus = AuditionFocus::HighPass;
};

//==============================================================================
/** The stereo processing core: high-pass, low-pass, tanh saturation, delta monitoring and bypass. */
class FilterEngine
{
public:
    FilterEngine() = default;

    //==============================================================================
    /** Allocates the work buffers and the oversampler; call before audio starts. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears filter and oversampler states. */
    void reset() noexcept;

    //==============================================================================
    /** Takes a new parameter snapshot; audio thread, once per block. */
    void setParameters (const FilterParams& newParams) noexcept;

    /** Sets whether the saturation stage runs 2x oversampled; audio thread. */
    void setOversamplingEnabled (bool shouldOversample) noexcept;

    /** Requests delta monitoring on or off. Safe from any thread; applied at the next processStereo. */
    void setDeltaMonitoring (bool shouldMonitorDelta) noexcept;

    /** Requests a new audition focus. Safe from any thread; applied at the next processStereo. */
    void setAuditionFocus (AuditionFocus focus) noexcept;

    /** The delta-monitoring state last requested (by any thread). */
    bool isDeltaMonitoring() const noexcept { return deltaRequested.load (std::memory_order_acquire); }

    /** The delta-monitoring state the audio is being processed with; audio thread. */
    bool isDeltaMonitoringApplied() const noexcept { return deltaMonitoring; }

    //==============================================================================
    /** Processes in place; right may be null for a mono stream. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** Linear magnitude of the response a snapshot describes (no ramps, no saturation). */
    static float calculateAnalyticalMagnitude (const FilterParams& params, float frequency, double sampleRate) noexcept;

private:
    double sampleRate = 44100.0;
    int maxBlockSize  = 16384;
    FilterParams params;
    bool deltaMonitoring = false;
    std::atomic<bool> deltaRequested { false };
};
} // namespace Tolvane
