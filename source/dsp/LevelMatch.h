#pragma once

#include "LevelMatchKernels.h"

#include <array>
#include <cstddef>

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

    /** Designed for 44100 Hz, so a matcher that is never prepared still meters sensibly. */
    LevelMatch() noexcept;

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
    static constexpr int subBlockSize = meterSubBlockSize;

    /** The smoothed dry and processed powers at the end of a sub-block, as one way of following would leave them. */
    struct FollowedPowers
    {
        float dry = 0.0f, wet = 0.0f;
    };

    /** What the meters saw during one sub-block. The powers are followed every way a decision may need. */
    struct SubBlockMeasurement
    {
        float dryPeak       = 0.0f;
        float dryMean       = 0.0f;
        float processedMean = 0.0f;
        FollowedPowers tracked;   // through slowCoeff from the current powers
        FollowedPowers acquiring; // through acquireCoeff from the current powers
        FollowedPowers restarted; // through acquireCoeff from 0
    };

    // The followers' lanes (0, 1, 4 follow the dry power, 2, 3 the processed power); each runs from rest, and a
    // follower restarted from 0 is the acquisition's.
    enum FollowerLane : int
    {
        fastDryLane      = 0,
        trackedDryLane   = 1,
        trackedWetLane   = 2,
        acquiringWetLane = 3,
        acquiringDryLane = 4,
        firstUnusedLane  = 5
    };

    /** The time constants whose decay over a whole sub-block is computed once, in prepare. */
    enum class Decay : int
    {
        trackingCut = 0,
        trackingBoost,
        acquisition,
        engagement,
        count
    };

    /** The gain's movement towards the target: slew at slewDbPerSecond while far, exponential within range. */
    struct Motion
    {
        float timeConstant, exponentialRangeDb, slewDbPerSecond;
        Decay decay; // the entry of subBlockDecays that holds exp (-subBlockDt / timeConstant)
    };

    static constexpr Motion acquiringMotion { 0.05f, 9.0f, 180.0f, Decay::acquisition };
    static constexpr Motion cuttingMotion { 0.15f, 9.0f, 60.0f, Decay::trackingCut }; // also the return to 0 dB
    static constexpr Motion boostingMotion { 0.45f, 27.0f, 60.0f, Decay::trackingBoost };
    static constexpr float engageTimeConstant = 0.035f;

    //==============================================================================
    void designMeters (double rate) noexcept;
    void designFollowers() noexcept;
    void designSubBlockDecays() noexcept;
    float decayOver (float dt, float timeConstant, Decay decay) const noexcept;
    void clearStates (int firstLane, int numLanesToClear) noexcept;

    void meterSpan (const float* left, const float* right, const float* dryLeft, const float* dryRight, int numSamples,
                    bool deltaMonitoring) noexcept;
    void measure (SubBlockMeasurement& measurement, const SubBlockPowers& powers, int numSamples) noexcept;
    float followed (const SubBlockPowers& powers, FollowerLane lane, float start, int numSamples) const noexcept;
    void decide (const SubBlockMeasurement& measurement, float dt, bool frozen, bool filtersActive) noexcept;
    void followWithoutFilters (const SubBlockMeasurement& measurement, float dt) noexcept;
    void runStateMachine (const SubBlockMeasurement& measurement, float dt) noexcept;
    void enterAcquiring() noexcept;
    void acquiringStep (FollowedPowers powers, float dt) noexcept;
    void trackingStep (FollowedPowers powers, float dt) noexcept;
    void silentWithoutSignal (const SubBlockMeasurement& measurement, float dt) noexcept;
    void idleWithoutSignal (float dt) noexcept;
    void takePowers (FollowedPowers powers) noexcept;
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

    std::array<float, (std::size_t) Decay::count> subBlockDecays {}; // indexed by Decay
    float subBlockDt = 0.0f;
    LevelMeters meters;
    PowerFollowers followers;
    float followerDecays[PowerFollowers::numLanes][subBlockSize + 1] {}; // [lane][n]: coefficient to the nth power
    std::array<SubBlockPowers, maxMeteredSubBlocks> spanPowers {};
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
