/*
 * Measures how loud the processed signal is against the dry one and moves a gain that makes up the
 * difference. process meters a span through K-weighting filters; then, sub-block by sub-block,
 * measure updates the power averages, decide moves gainDb through a state machine,
 * updateEngagement fades the correction in or out, and applyGain ramps the audio. The processed
 * samples are metered before the gain touches them, so the difference from dry is the whole gain
 * needed, not a remainder. A new sample rate needs prepare, since the filters and decay tables
 * depend on it.
 */
#include "LevelMatch.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolvane
{
namespace
{
constexpr auto pi = juce::MathConstants<double>::pi;

constexpr float minGainDb = -18.0f;
constexpr float maxGainDb = 12.0f;

// Decision thresholds on K-weighted power (mean squares).
constexpr float signalPeakPower     = 1.0e-6f;       // -60 dB
// Waking takes a peak of -60 dB or a mean or fast power of -65 dB, while falling silent takes a
// fast power under -70 dB and a peak under -68 dB. The gap keeps a level near one threshold, such
// as a fast power of -67 dB, from flipping the state back and forth.
constexpr float signalMeanPower     = 3.1622776e-7f; // -65 dB
constexpr float silentFastPower     = 1.0e-7f;       // -70 dB
constexpr float silentPeakPower     = 1.5848931e-7f; // -68 dB
constexpr float silentProcessedMean = 1.0e-8f;

// +120 dBFS: far beyond any real signal, and low enough that the meters' sums and averages can never
// overflow to infinity (an infinite power would stick and turn the gain into NaN).
constexpr float maxMeteredPower = 1.0e12f;

constexpr float measuringTime         = 0.04f;
constexpr float acquireSettleTime     = 0.12f;
constexpr float acquireMaxTime        = 0.3f;
constexpr float acquireSettledDb      = 0.5f;
constexpr float silentToIdleTime      = 0.5f;
constexpr float idleDecayStartTime    = 1.5f;
constexpr float idleDecayRate         = 0.5f; // per second: a 2 s time constant
constexpr float engageSnapDistance    = 1.0e-5f;
constexpr float unityGainSnapDistance = 1.0e-6f;

// The metered signals' lanes.
constexpr int dryLeftLane       = 0;
constexpr int processedLeftLane = 2;

float powerToDb (float power) noexcept
{
    // The added 1e-12 puts zero power at -120 dB instead of minus infinity, so two silent signals
    // differ by 0 dB.
    return 10.0f * std::log10 (std::max (power, 0.0f) + 1.0e-12f);
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

//==============================================================================
LevelMatch::LevelMatch() noexcept
{
    prepare (44100.0, 0);
}

void LevelMatch::prepare (double newSampleRate, int) noexcept
{
    sampleRate = std::clamp (newSampleRate > 0.0 ? newSampleRate : 44100.0, 22050.0, 384000.0);
    designMeters (sampleRate);

    // Each coefficient is the share of a running average that is left after one sample: 15 ms at
    // 48 kHz is 720 samples, so exp (-1 / 720), about 0.9986. designFollowers reads all three, so
    // it has to come after them.
    fastCoeff    = (float) std::exp (-1.0 / (0.015 * sampleRate));
    slowCoeff    = (float) std::exp (-1.0 / (0.3 * sampleRate));
    acquireCoeff = (float) std::exp (-1.0 / (0.05 * sampleRate));
    holdSamples  = std::max (1, (int) std::ceil (0.05 * sampleRate));
    designFollowers();
    designSubBlockDecays();

    reset();
}

void LevelMatch::designMeters (double rate) noexcept
{
    {
        // Stage 1: the head's high shelf.
        const double K  = std::tan (pi * 1681.974450955533 / rate);
        const double Q  = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;

        // Dividing by a0 normalises the recursion. The resulting gain is 1 at DC and Vh, about 4
        // dB, at the Nyquist frequency.
        preFilter = { (float) ((Vh + Vb * K / Q + K * K) / a0), (float) (2.0 * (K * K - Vh) / a0),
                      (float) ((Vh - Vb * K / Q + K * K) / a0), (float) (2.0 * (K * K - 1.0) / a0),
                      (float) ((1.0 - K / Q + K * K) / a0) };
    }
    {
        // Stage 2: the RLB high-pass.
        const double K  = std::tan (pi * 38.13547087602444 / rate);
        const double Q  = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;

        // The numerator 1, -2, 1 has a double zero at DC, so a constant offset adds no power once
        // the filter has settled.
        rlbFilter = { (float) (1.0 / a0), (float) (-2.0 / a0), (float) (1.0 / a0), (float) (2.0 * (K * K - 1.0) / a0),
                      (float) ((1.0 - K / Q + K * K) / a0) };
    }

    // The lanes all get the same two filters, so dry and processed powers differ by what happened
    // to the signal, not by how it was metered.
    for (int lane = 0; lane < LevelMeters::numSignals; ++lane)
    {
        int stage = 0;
        for (const auto* c : { &preFilter, &rlbFilter })
        {
            meters.b0[stage][lane] = c->b0;
            meters.b1[stage][lane] = c->b1;
            meters.b2[stage][lane] = c->b2;
            meters.a1[stage][lane] = c->a1;
            meters.a2[stage][lane] = c->a2;
            ++stage;
        }
    }
}

void LevelMatch::designFollowers() noexcept
{
    float coefficients[PowerFollowers::numLanes] {};
    coefficients[fastDryLane]      = fastCoeff;
    coefficients[trackedDryLane]   = slowCoeff;
    coefficients[trackedWetLane]   = slowCoeff;
    coefficients[acquiringDryLane] = acquireCoeff;
    coefficients[acquiringWetLane] = acquireCoeff;

    for (int lane = 0; lane < PowerFollowers::numLanes; ++lane)
    {
        followers.coefficient[lane] = coefficients[lane];
        // A lane not assigned above has coefficient 0, whose complement would be 1 and let input
        // through; both are zero there instead.
        followers.complement[lane]  = lane >= firstUnusedLane ? 0.0f : 1.0f - coefficients[lane];

        // The table includes subBlockSize itself, because followed looks up the length of a full
        // sub-block as well as of shorter ones.
        for (int n = 0; n <= subBlockSize; ++n)
            followerDecays[lane][n] = (float) std::pow ((double) coefficients[lane], n);
    }
}

void LevelMatch::designSubBlockDecays() noexcept
{
    // The same expressions process() evaluates for a whole sub-block, so a lookup returns the very same values.
    subBlockDt = (float) (subBlockSize / sampleRate);

    const auto decayFor = [this] (float timeConstant) { return std::exp (-subBlockDt / timeConstant); };
    for (const auto& motion : { acquiringMotion, cuttingMotion, boostingMotion })
        subBlockDecays[(size_t) motion.decay] = decayFor (motion.timeConstant);
    subBlockDecays[(size_t) Decay::engagement] = decayFor (engageTimeConstant);
}

float LevelMatch::decayOver (float dt, float timeConstant, Decay decay) const noexcept
{
    // Comparing floats exactly works here because process derives dt for a full sub-block by the
    // same expression as subBlockDt. A shorter last sub-block, or a partial step while acquiring,
    // takes the exponential below.
    if (dt == subBlockDt)
        return subBlockDecays[(size_t) decay];

    return std::exp (-dt / timeConstant);
}

void LevelMatch::reset() noexcept
{
    clearStates (dryLeftLane, LevelMeters::numSignals);
    fastDryPower   = 0.0f;
    dryPower       = 0.0f;
    wetPower       = 0.0f;
    targetGainDb   = 0.0f;
    gainDb         = 0.0f;
    heldGainDb     = 0.0f;
    engage         = 0.0f;
    appliedGain    = 1.0f;
    state          = Idle;
    idleTime       = 0.0f;
    silenceTime    = 0.0f;
    acquireTime    = 0.0f;
    holdoffSamples = 0;
    acquiredOnce   = false;
    // The first signal after a reset therefore goes through Acquiring instead of straight to
    // Tracking.
    needsReacquire = true;
}

//==============================================================================
void LevelMatch::process (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples,
                          bool levelMatchOn, bool filtersActive, bool bypassed, bool deltaMonitoring) noexcept
{
    if (left == nullptr || dryLeft == nullptr || numSamples < 1)
        return;

    // Stereo needs both right channels; if either is missing, both are dropped and the left
    // channel alone is metered and corrected.
    if (right == nullptr || dryRight == nullptr)
    {
        right    = nullptr;
        dryRight = nullptr;
    }

    const bool freezing = bypassed || deltaMonitoring;
    const bool engaged  = levelMatchOn && filtersActive && ! freezing;

    // Reloaded by each call that freezes, so the gain stays held for about 50 ms of audio after
    // bypass or delta monitoring ends, while the meters already run on the returning signal.
    if (freezing)
        holdoffSamples = holdSamples;

    SubBlockMeasurement measurement;

    // A span's processed samples are all metered before any of them is corrected: the meters run in one pass
    // and the decisions follow sub-block by sub-block.
    for (int spanStart = 0; spanStart < numSamples; spanStart += maxMeteredSpan)
    {
        const auto spanLength = std::min (maxMeteredSpan, numSamples - spanStart);
        auto* spanLeft        = left + spanStart;
        auto* spanRight       = right != nullptr ? right + spanStart : nullptr;

        if (bypassed)
            clearStates (dryLeftLane, LevelMeters::numSignals);
        else
            meterSpan (spanLeft, spanRight, dryLeft + spanStart, dryRight != nullptr ? dryRight + spanStart : nullptr,
                       spanLength, deltaMonitoring);

        for (int offset = 0; offset < spanLength; offset += subBlockSize)
        {
            const int length = std::min (subBlockSize, spanLength - offset);
            const auto dt    = (float) (length / sampleRate);
            bool frozen      = freezing;

            if (! frozen && holdoffSamples >= 1)
            {
                holdoffSamples = std::max (0, holdoffSamples - length);
                frozen         = true;
            }

            if (! bypassed)
                measure (measurement, spanPowers[(size_t) (offset / subBlockSize)], length);

            // While bypassed, measurement is not refreshed, but frozen is then true and decide
            // does not read it. applyGain comes last because it uses the gain and the engagement
            // set by the two calls before it.
            decide (measurement, dt, frozen, filtersActive);
            updateEngagement (dt, engaged);
            applyGain (spanLeft + offset, spanRight != nullptr ? spanRight + offset : nullptr, length, engaged);
        }
    }
}

//==============================================================================
void LevelMatch::clearStates (int firstLane, int numLanesToClear) noexcept
{
    for (int stage = 0; stage < LevelMeters::numStages; ++stage)
    {
        for (auto lane = firstLane; lane < firstLane + numLanesToClear; ++lane)
        {
            meters.x1[stage][lane] = meters.x2[stage][lane] = 0.0f;
            meters.y1[stage][lane] = meters.y2[stage][lane] = 0.0f;
        }
    }
}

void LevelMatch::meterSpan (const float* left, const float* right, const float* dryLeft, const float* dryRight,
                            int numSamples, bool deltaMonitoring) noexcept
{
    const MeterSources sources { { dryLeft, dryRight, deltaMonitoring ? nullptr : left,
                                   deltaMonitoring ? nullptr : right } };
    const auto weight = dryRight != nullptr ? 0.5f : 1.0f; // stereo powers are the mean of both channels

    // The acquisition's followers (the upper lanes) matter only to a decision that can start or continue one.
    // Tracking or silent, the matcher only gets there after idling for a second, far longer than a span.
    followers.followUpperLanes = state == Idle || state == Acquiring;

    // Finite samples give finite meter values unless a level is absurdly high, so the meters run unguarded and
    // a span is only metered again, guarded sample by sample, when something was not finite.
    if (! meterUnguarded (meters, sources, numSamples, weight, maxMeteredPower, followers, spanPowers.data()))
        meterGuarded (meters, sources, numSamples, weight, maxMeteredPower, followers, spanPowers.data());

    // The delta signal is not what the matcher corrects: its meters restart when monitoring ends.
    if (deltaMonitoring)
        clearStates (processedLeftLane, 2);
}

float LevelMatch::followed (const SubBlockPowers& powers, FollowerLane lane, float start, int numSamples) const noexcept
{
    // The follower is linear, so its start value and its input can be handled apart: the start
    // decays by coefficient^n and the response from zero is added. With coefficient 0.5, start 8
    // and inputs 4, 4, the direct way gives 6, then 5; here it is 8 * 0.25 + 3 = 5.
    return start * followerDecays[lane][numSamples] + powers.followedFromRest[lane];
}

void LevelMatch::measure (SubBlockMeasurement& m, const SubBlockPowers& powers, int numSamples) noexcept
{
    // Of the averages, only the fast power is stored here. The tracked and acquiring pairs are
    // candidates that continue from the same dryPower and wetPower, and the step that runs keeps
    // one pair through takePowers.
    fastDryPower    = followed (powers, fastDryLane, fastDryPower, numSamples);
    m.tracked       = { followed (powers, trackedDryLane, dryPower, numSamples),
                        followed (powers, trackedWetLane, wetPower, numSamples) };
    m.acquiring     = { followed (powers, acquiringDryLane, dryPower, numSamples),
                        followed (powers, acquiringWetLane, wetPower, numSamples) };
    m.restarted     = { powers.followedFromRest[acquiringDryLane], powers.followedFromRest[acquiringWetLane] };
    m.dryPeak       = powers.dryPeak;
    m.dryMean       = powers.drySum / (float) numSamples;
    m.processedMean = powers.processedSum / (float) numSamples;
}

//==============================================================================
void LevelMatch::decide (const SubBlockMeasurement& m, float dt, bool frozen, bool filtersActive) noexcept
{
    if (frozen)
        gainDb = heldGainDb;
    else if (! filtersActive)
        followWithoutFilters (m, dt);
    else
        runStateMachine (m, dt);
}

void LevelMatch::followWithoutFilters (const SubBlockMeasurement& m, float dt) noexcept
{
    // Setting both powers to the dry one makes their difference 0 dB, so tracking does not resume
    // from stale levels when the filters come back. The gain returns to 0 dB at the cutting speed
    // from either side, and the state and its timers stand still.
    dryPower     = m.tracked.dry;
    wetPower     = m.tracked.dry;
    targetGainDb = 0.0f;
    moveGain (cuttingMotion, dt);
}

void LevelMatch::runStateMachine (const SubBlockMeasurement& m, float dt) noexcept
{
    const bool hasSignal = m.dryPeak >= signalPeakPower || m.dryMean >= signalMeanPower
                           || fastDryPower >= signalMeanPower;

    switch (state)
    {
        case Idle:
            if (! hasSignal)
            {
                idleWithoutSignal (dt);
            }
            else if (needsReacquire || ! acquiredOnce)
            {
                enterAcquiring();
                // The restarted averages begin at zero, so levels from before the pause have no
                // part in them. For a steady signal both fall short by the same factor, which
                // cancels in the difference in dB.
                acquiringStep (m.restarted, dt);
            }
            else
            {
                state    = Tracking;
                idleTime = 0.0f;
                trackingStep (m.tracked, dt);
            }
            break;

        case Silent:
            if (hasSignal)
            {
                state       = Tracking;
                silenceTime = 0.0f;
                idleTime    = 0.0f;
                trackingStep (m.tracked, dt);
            }
            else
            {
                silentWithoutSignal (m, dt);
            }
            break;

        case Acquiring:
        case Tracking:
            // Both measures must be low, so a short gap does not count as silence: a fast power of
            // -30 dB needs about 0.14 s without input to fall to -70 dB at its 15 ms time
            // constant.
            if (fastDryPower < silentFastPower && m.dryPeak < silentPeakPower)
            {
                state       = Silent;
                silenceTime = 0.0f;
                silentWithoutSignal (m, dt);
            }
            else if (state == Acquiring)
            {
                acquiringStep (m.acquiring, dt);
            }
            else
            {
                trackingStep (m.tracked, dt);
            }
            break;
    }
}

void LevelMatch::enterAcquiring() noexcept
{
    state          = Acquiring;
    dryPower       = 0.0f;
    wetPower       = 0.0f;
    acquireTime    = 0.0f;
    // Set when the acquisition starts, not when it ends, so one broken off by a short silence
    // carries on in Tracking when the signal returns.
    acquiredOnce   = true;
    needsReacquire = false;
}

void LevelMatch::acquiringStep (FollowedPowers powers, float dt) noexcept
{
    takePowers (powers);
    updateTarget();
    // The time includes the current sub-block. One that ends at 40.4 ms moves the gain over its
    // last 0.4 ms only, and one that ends by 40 ms leaves it held.
    acquireTime += dt;

    // Measure first; only then move, and only over the part of the sub-block past the measuring time.
    if (acquireTime <= measuringTime)
        gainDb = heldGainDb;
    else
        moveGain (acquiringMotion, std::min (dt, acquireTime - measuringTime));

    // The state ends after 120 ms at the earliest, if the gain is within 0.5 dB of its target, and
    // after 300 ms in any case.
    const bool settled = std::abs (targetGainDb - gainDb) <= acquireSettledDb && acquireTime >= acquireSettleTime;

    if (acquireTime >= acquireMaxTime || settled)
        state = Tracking;
}

void LevelMatch::trackingStep (FollowedPowers powers, float dt) noexcept
{
    takePowers (powers);
    updateTarget();

    // Cuts come quickly (a sudden loud output is the risk); boosts come slowly.
    if (gainDb > targetGainDb)
        moveGain (cuttingMotion, dt);
    else
        moveGain (boostingMotion, dt);
}

void LevelMatch::silentWithoutSignal (const SubBlockMeasurement& m, float dt) noexcept
{
    gainDb = heldGainDb;
    silenceTime += dt;

    // A processed mean under -80 dB ends the state without the half-second wait; output that still
    // rings on keeps it Silent until then.
    if (silenceTime >= silentToIdleTime || m.processedMean < silentProcessedMean)
    {
        state    = Idle;
        // Idle time carries on from the silence already counted, so the 1.5 s before the gain
        // decays run from the start of the silence.
        idleTime = silenceTime;
    }
}

void LevelMatch::idleWithoutSignal (float dt) noexcept
{
    idleTime += dt;

    if (idleTime < idleDecayStartTime)
    {
        gainDb = heldGainDb;
        return;
    }

    needsReacquire = true;
    // The gain shrinks in dB towards unity: -6 dB becomes about -2.2 dB after 2 s.
    gainDb *= std::exp (-idleDecayRate * dt);

    if (std::abs (gainDb) < 1.0e-5f)
        gainDb = 0.0f;

    // Frozen and held sub-blocks copy heldGainDb back into gainDb, so without this the gain would
    // jump back to its value before the decay.
    heldGainDb = gainDb;
}

void LevelMatch::takePowers (FollowedPowers powers) noexcept
{
    dryPower = powers.dry;
    wetPower = powers.wet;
}

void LevelMatch::updateTarget() noexcept
{
    const auto dryDb = powerToDb (dryPower);
    const auto wetDb = powerToDb (wetPower);

    // No boost while the processed signal is below -75 dB, the full boost from -60 dB up.
    const auto maxBoostDb = maxGainDb * std::clamp ((wetDb + 75.0f) / 15.0f, 0.0f, 1.0f);
    // The boost limit follows the processed level, while cuts always have the full range down to
    // -18 dB. With dry at -50 dB and wet at -67.5 dB the difference is 17.5 dB, but the limit is
    // 12 * 0.5, so the target is 6 dB.
    targetGainDb          = std::max (std::min (dryDb - wetDb, maxBoostDb), minGainDb);
}

// Moves gainDb towards the target at a constant rate while it is far off and exponentially once
// within the motion's range. It computes the distance left after dt and sets the gain that far
// from the target on the side it came from, so it does not overshoot.
void LevelMatch::moveGain (Motion motion, float dt) noexcept
{
    const auto distance = targetGainDb - gainDb;
    const auto absolute = std::abs (distance);

    if (absolute <= 1.0e-7f)
    {
        gainDb = targetGainDb;
    }
    else
    {
        float remaining;

        if (absolute <= motion.exponentialRangeDb)
        {
            remaining = absolute * decayOver (dt, motion.timeConstant, motion.decay);
        }
        else
        {
            // Time until the linear part reaches the exponential range. For example, a range of 2
            // dB, a slew of 100 dB per second and a distance of 5 dB give 30 ms; a dt of 10 ms
            // then leaves 4 dB. At exactly 30 ms both formulas give 2 dB, so the motion has no
            // jump.
            const auto slewTime = (absolute - motion.exponentialRangeDb) / motion.slewDbPerSecond;
            remaining           = dt <= slewTime ? absolute - motion.slewDbPerSecond * dt
                                                 : motion.exponentialRangeDb * std::exp (-(dt - slewTime) / motion.timeConstant);
        }

        gainDb = std::clamp (distance >= 0.0f ? targetGainDb - remaining : targetGainDb + remaining, minGainDb,
                             maxGainDb);
    }

    heldGainDb = gainDb;
}

//==============================================================================
void LevelMatch::updateEngagement (float dt, bool engaged) noexcept
{
    const auto e = decayOver (dt, engageTimeConstant, Decay::engagement);
    engage       = e * engage + (1.0f - e) * (engaged ? 1.0f : 0.0f);

    // The exponential only creeps towards its end value, so the last 1e-5 is skipped. applyGain
    // relies on engage becoming exactly 0.
    if (! engaged && engage < engageSnapDistance)
        engage = 0.0f;
    else if (engaged && 1.0f - engage < engageSnapDistance)
        engage = 1.0f;
}

void LevelMatch::applyGain (float* left, float* right, int numSamples, bool engaged) noexcept
{
    // Once the correction has faded out and the gain is back at unity, the samples are left
    // untouched.
    if (! engaged && engage == 0.0f && std::abs (appliedGain - 1.0f) <= unityGainSnapDistance)
    {
        appliedGain = 1.0f;
        return;
    }

    // Engagement scales the gain in dB: half engaged, -6 dB becomes -3 dB, a factor of about 0.71.
    // The ramp starts from the previous sub-block's target, which avoids a step between
    // sub-blocks.
    const auto target = engage == 0.0f ? 1.0f : dbToGain (engage * gainDb);
    const auto step   = (target - appliedGain) / (float) numSamples;

    applyGainRamp (left, right, numSamples, appliedGain, step);
    appliedGain = target;
}
} // namespace Tolvane
