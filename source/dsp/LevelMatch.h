#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Tolvane
{
/** Brings the processed signal back to the K-weighted loudness of the input.

    Both signals are measured with K-weighted mean-square meters; a small state machine decides, once per
    32-sample sub-block, the gain that matches them (limited to -18..+12 dB) and the gain is ramped onto the
    processed samples sample by sample. Real-time safe: no allocation, no locks.
*/
class LevelMatch
{
public:
    /** Where the matcher stands in following the signal. */
    enum State : int
    {
        Idle = 0,
        Acquiring,
        Tracking,
        Silent
    };

    /** One second-order section of the K-weighting, normalised to a0 = 1. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    LevelMatch() = default;

    //==============================================================================
    /** Designs the meters for a sample rate (clamped to 22050..384000 Hz) and resets. */
    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    /** Returns meters, gains, timers and state to their initial values; the design stays. */
    void reset() noexcept;

    //==============================================================================
    /** Measures left/right against the dry copy and corrects left/right in place.
        The stream is stereo only when both right and dryRight are given. */
    void process (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples,
                  bool levelMatchOn, bool filtersActive, bool bypassed, bool deltaMonitoring) noexcept;

    //==============================================================================
    /** The matching gain currently decided, in dB. */
    float getGainDb() const noexcept { return gainDb; }

    /** The gain the matcher is heading for, in dB. */
    float getTargetGainDb() const noexcept { return targetGainDb; }

    /** The linear gain applied at the end of the last sub-block. */
    float getAppliedGain() const noexcept { return appliedGain; }

    /** How much of the matching gain is applied, 0..1. */
    float getEngage() const noexcept { return engage; }

    /** The state the last sub-block left the matcher in. */
    State getState() const noexcept { return state; }

    /** The K-weighting high shelf (stage 1) for the prepared rate. */
    const Biquad& getPreFilter() const noexcept { return preFilter; }

    /** The K-weighting high-pass (stage 2) for the prepared rate. */
    const Biquad& getRlbFilter() const noexcept { return rlbFilter; }

private:
    static constexpr int subBlockSize = 32;

    /** What the meters saw during one sub-block. */
    struct SubBlockMeasurement
    {
        std::array<float, subBlockSize> dry {}, processed {};
        int numSamples      = 0;
        float dryPeak       = 0.0f;
        float dryMean       = 0.0f;
        float processedMean = 0.0f;
    };

    // The four metered signals run side by side in the lanes of one SIMD register.
    using Vec                        = juce::dsp::SIMDRegister<float>;
    static constexpr size_t numLanes = Vec::SIMDNumElements;
    static_assert (numLanes >= 4, "the four metered signals need four lanes");

    enum Lane : size_t
    {
        dryLeftLane = 0,
        dryRightLane,
        processedLeftLane,
        processedRightLane
    };

    /** One K-weighting stage's coefficients, broadcast to every lane. */
    struct VecBiquad
    {
        Vec b0, b1, b2, a1, a2;
    };

    /** The z1 and z2 states of one K-weighting stage, one lane per metered signal. */
    struct StageStates
    {
        Vec z1 { 0.0f }, z2 { 0.0f };
    };

    /** The gain's movement towards the target: slew at slewDbPerSecond while far, exponential within range. */
    struct Motion
    {
        float timeConstant, exponentialRangeDb, slewDbPerSecond;
    };

    //==============================================================================
    void designMeters (double rate) noexcept;
    static VecBiquad broadcast (const Biquad& coeffs) noexcept;
    static void runStage (const VecBiquad& coeffs, StageStates& states, Vec& samples) noexcept;
    static void runStageGuarded (const VecBiquad& coeffs, StageStates& states, Vec& samples) noexcept;
    void clearStates (size_t firstLane, size_t numLanesToClear) noexcept;

    void measure (SubBlockMeasurement& measurement, const float* left, const float* right, const float* dryLeft,
                  const float* dryRight, int numSamples, bool deltaMonitoring) noexcept;
    static void loadFrames (float* frames, const float* const* sources, int numSamples, float unmetered) noexcept;
    bool weighUnguarded (const float* frames, float* squared, int numSamples, const float* const* sources) noexcept;
    void weighGuarded (const float* frames, float* squared, int numSamples) noexcept;
    void sumPowers (SubBlockMeasurement& measurement, const float* squared, int numSamples, bool stereo) noexcept;
    void decide (const SubBlockMeasurement& measurement, float dt, bool frozen, bool filtersActive) noexcept;
    void followWithoutFilters (const SubBlockMeasurement& measurement, float dt) noexcept;
    void runStateMachine (const SubBlockMeasurement& measurement, float dt) noexcept;
    void enterAcquiring() noexcept;
    void acquiringStep (const SubBlockMeasurement& measurement, float dt) noexcept;
    void trackingStep (const SubBlockMeasurement& measurement, float dt) noexcept;
    void silentWithoutSignal (const SubBlockMeasurement& measurement, float dt) noexcept;
    void idleWithoutSignal (float dt) noexcept;
    void followPowers (const SubBlockMeasurement& measurement, float coefficient) noexcept;
    void updateTarget() noexcept;
    void moveGain (Motion motion, float dt) noexcept;
    void updateEngagement (float dt, bool engaged) noexcept;
    void applyGain (float* left, float* right, int numSamples, bool engaged) noexcept;

    //==============================================================================
    double sampleRate  = 44100.0;
    float fastCoeff    = 0.998f;
    float slowCoeff    = 0.9999f;
    float acquireCoeff = 0.9995f;
    int holdSamples    = 2205;
    Biquad preFilter;
    Biquad rlbFilter;

    StageStates preFilterStates, rlbFilterStates;
    float fastDryPower  = 0.0f;
    float dryPower      = 0.0f;
    float wetPower      = 0.0f;
    float targetGainDb  = 0.0f;
    float gainDb        = 0.0f;
    float heldGainDb    = 0.0f;
    float engage        = 0.0f;
    float appliedGain   = 1.0f;
    State state         = Idle;
    float idleTime      = 0.0f;
    float silenceTime   = 0.0f;
    float acquireTime   = 0.0f;
    int holdoffSamples  = 0;
    bool acquiredOnce   = false;
    bool needsReacquire = true;
};
} // namespace Tolvane
