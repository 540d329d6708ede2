#include "LevelMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolvane
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    constexpr float minGainDb = -18.0f;
    constexpr float maxGainDb = 12.0f;

    // Decision thresholds on K-weighted power (mean squares).
    constexpr float signalPeakPower     = 1.0e-6f;       // -60 dB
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
    constexpr float engageTimeConstant    = 0.035f;
    constexpr float engageSnapDistance    = 1.0e-5f;
    constexpr float unityGainSnapDistance = 1.0e-6f;

    constexpr float unmeteredSample = std::numeric_limits<float>::quiet_NaN();

    using Vec = juce::dsp::SIMDRegister<float>;

    // x - x is 0 exactly when x is finite (NaN for infinities and NaN).
    Vec::vMaskType isFinite (Vec x) noexcept { return Vec::equal (x - x, Vec (0.0f)); }

    bool isEveryLaneSet (Vec::vMaskType mask) noexcept
    {
        for (size_t lane = 0; lane < Vec::SIMDNumElements; ++lane)
            if (mask.get (lane) == 0)
                return false;
        return true;
    }

    float powerToDb (float power) noexcept { return 10.0f * std::log10 (std::max (power, 0.0f) + 1.0e-12f); }

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace

//==============================================================================
void LevelMatch::prepare (double newSampleRate, int) noexcept
{
    sampleRate = std::clamp (newSampleRate > 0.0 ? newSampleRate : 44100.0, 22050.0, 384000.0);
    designMeters (sampleRate);

    fastCoeff    = (float) std::exp (-1.0 / (0.015 * sampleRate));
    slowCoeff    = (float) std::exp (-1.0 / (0.3 * sampleRate));
    acquireCoeff = (float) std::exp (-1.0 / (0.05 * sampleRate));
    holdSamples  = std::max (1, (int) std::ceil (0.05 * sampleRate));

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

        preFilter = { (float) ((Vh + Vb * K / Q + K * K) / a0), (float) (2.0 * (K * K - Vh) / a0),
                      (float) ((Vh - Vb * K / Q + K * K) / a0), (float) (2.0 * (K * K - 1.0) / a0),
                      (float) ((1.0 - K / Q + K * K) / a0) };
    }
    {
        // Stage 2: the RLB high-pass.
        const double K  = std::tan (pi * 38.13547087602444 / rate);
        const double Q  = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;

        rlbFilter = { (float) (1.0 / a0), (float) (-2.0 / a0), (float) (1.0 / a0), (float) (2.0 * (K * K - 1.0) / a0),
                      (float) ((1.0 - K / Q + K * K) / a0) };
    }
}

void LevelMatch::reset() noexcept
{
    preFilterStates = {};
    rlbFilterStates = {};
    fastDryPower    = 0.0f;
    dryPower        = 0.0f;
    wetPower        = 0.0f;
    targetGainDb    = 0.0f;
    gainDb          = 0.0f;
    heldGainDb      = 0.0f;
    engage          = 0.0f;
    appliedGain     = 1.0f;
    state           = Idle;
    idleTime        = 0.0f;
    silenceTime     = 0.0f;
    acquireTime     = 0.0f;
    holdoffSamples  = 0;
    acquiredOnce    = false;
    needsReacquire  = true;
}

//==============================================================================
void LevelMatch::process (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples,
                          bool levelMatchOn, bool filtersActive, bool bypassed, bool deltaMonitoring) noexcept
{
    if (left == nullptr || dryLeft == nullptr || numSamples < 1)
        return;

    if (right == nullptr || dryRight == nullptr)
    {
        right    = nullptr;
        dryRight = nullptr;
    }

    const bool freezing = bypassed || deltaMonitoring;
    const bool engaged  = levelMatchOn && filtersActive && ! freezing;

    if (freezing)
        holdoffSamples = holdSamples;

    SubBlockMeasurement measurement;

    for (int offset = 0; offset < numSamples; offset += subBlockSize)
    {
        const int length = std::min (subBlockSize, numSamples - offset);
        const auto dt    = (float) (length / sampleRate);
        bool frozen      = freezing;

        if (! frozen && holdoffSamples >= 1)
        {
            holdoffSamples = std::max (0, holdoffSamples - length);
            frozen         = true;
        }

        measurement.numSamples = length;

        if (bypassed)
            clearStates (dryLeftLane, numLanes);
        else
            measure (measurement, left + offset, right != nullptr ? right + offset : nullptr, dryLeft + offset,
                     dryRight != nullptr ? dryRight + offset : nullptr, length, deltaMonitoring);

        decide (measurement, dt, frozen, filtersActive);
        updateEngagement (dt, engaged);
        applyGain (left + offset, right != nullptr ? right + offset : nullptr, length, engaged);
    }
}

//==============================================================================
LevelMatch::VecBiquad LevelMatch::broadcast (const Biquad& c) noexcept
{
    return { Vec (c.b0), Vec (c.b1), Vec (c.b2), Vec (c.a1), Vec (c.a2) };
}

forcedinline void LevelMatch::runStage (const VecBiquad& c, StageStates& states, Vec& samples) noexcept
{
    const auto y = c.b0 * samples + states.z1;
    states.z1    = c.b1 * samples - c.a1 * y + states.z2;
    states.z2    = c.b2 * samples - c.a2 * y;
    samples      = y;
}

forcedinline void LevelMatch::runStageGuarded (const VecBiquad& c, StageStates& states, Vec& samples) noexcept
{
    // Branch-free per lane: a non-finite input leaves the state alone and gives 0; a stage that blows up gives 0
    // and starts again from rest. Either way nothing non-finite reaches the meters.
    const auto inputOk = isFinite (samples);
    const auto input   = samples & inputOk;

    const auto y  = c.b0 * input + states.z1;
    const auto z1 = c.b1 * input - c.a1 * y + states.z2;
    const auto z2 = c.b2 * input - c.a2 * y;

    const auto outputOk = inputOk & isFinite (y) & isFinite (z1) & isFinite (z2);
    const auto keep     = ~inputOk;

    samples   = y & outputOk;
    states.z1 = (z1 & outputOk) + (states.z1 & keep);
    states.z2 = (z2 & outputOk) + (states.z2 & keep);
}

void LevelMatch::clearStates (size_t firstLane, size_t numLanesToClear) noexcept
{
    for (auto lane = firstLane; lane < firstLane + numLanesToClear; ++lane)
    {
        for (auto* stage : { &preFilterStates, &rlbFilterStates })
        {
            stage->z1.set (lane, 0.0f);
            stage->z2.set (lane, 0.0f);
        }
    }
}

void LevelMatch::measure (SubBlockMeasurement& m, const float* left, const float* right, const float* dryLeft,
                          const float* dryRight, int numSamples, bool deltaMonitoring) noexcept
{
    const float* sources[numLanes] = { dryLeft, dryRight, deltaMonitoring ? nullptr : left,
                                       deltaMonitoring ? nullptr : right };
    alignas (Vec) float frames[subBlockSize * numLanes];
    alignas (Vec) float squared[subBlockSize * numLanes];

    // Finite samples give finite meter values unless a level is absurdly high, so the meters run unguarded and
    // a sub-block is only metered again, guarded sample by sample, when something was not finite. A lane that
    // is not metered is fed 0 (and keeps its state) unguarded, NaN guarded.
    loadFrames (frames, sources, numSamples, 0.0f);

    if (! weighUnguarded (frames, squared, numSamples, sources))
    {
        loadFrames (frames, sources, numSamples, unmeteredSample);
        weighGuarded (frames, squared, numSamples);
    }

    // The delta signal is not what the matcher corrects: its meters restart when monitoring ends.
    if (deltaMonitoring)
        clearStates (processedLeftLane, 2);

    sumPowers (m, squared, numSamples, dryRight != nullptr);
}

void LevelMatch::loadFrames (float* frames, const float* const* sources, int numSamples, float unmetered) noexcept
{
    for (size_t lane = 0; lane < numLanes; ++lane)
        for (int i = 0; i < numSamples; ++i)
            frames[(size_t) i * numLanes + lane] = sources[lane] != nullptr ? sources[lane][i] : unmetered;
}

bool LevelMatch::weighUnguarded (const float* frames, float* squared, int numSamples,
                                 const float* const* sources) noexcept
{
    alignas (Vec) float meteredLanes[numLanes];
    for (size_t lane = 0; lane < numLanes; ++lane)
        meteredLanes[lane] = sources[lane] != nullptr ? 1.0f : 0.0f;

    const auto metered  = Vec::notEqual (Vec::fromRawArray (meteredLanes), Vec (0.0f));
    const auto shelf    = broadcast (preFilter);
    const auto highPass = broadcast (rlbFilter);
    const auto ceiling  = Vec (maxMeteredPower);
    auto shelfStates    = preFilterStates;
    auto highPassStates = rlbFilterStates;

    for (int i = 0; i < numSamples; ++i)
    {
        auto k = Vec::fromRawArray (frames + (size_t) i * numLanes);
        runStage (shelf, shelfStates, k);
        runStage (highPass, highPassStates, k);
        k = k & metered;
        Vec::min (k * k, ceiling).copyToRawArray (squared + (size_t) i * numLanes);
    }

    // A non-finite input or result anywhere in the sub-block leaves a state non-finite at its end (nothing in
    // the recursion turns it finite again), so the states alone tell whether the sub-block was clean.
    const auto allFinite = isFinite (shelfStates.z1) & isFinite (shelfStates.z2) & isFinite (highPassStates.z1)
                           & isFinite (highPassStates.z2);

    if (! isEveryLaneSet (allFinite))
        return false;

    const auto unmetered = ~metered;
    preFilterStates      = { (shelfStates.z1 & metered) + (preFilterStates.z1 & unmetered),
                             (shelfStates.z2 & metered) + (preFilterStates.z2 & unmetered) };
    rlbFilterStates      = { (highPassStates.z1 & metered) + (rlbFilterStates.z1 & unmetered),
                             (highPassStates.z2 & metered) + (rlbFilterStates.z2 & unmetered) };
    return true;
}

void LevelMatch::weighGuarded (const float* frames, float* squared, int numSamples) noexcept
{
    const auto shelf    = broadcast (preFilter);
    const auto highPass = broadcast (rlbFilter);
    const auto ceiling  = Vec (maxMeteredPower);
    auto shelfStates    = preFilterStates;
    auto highPassStates = rlbFilterStates;

    for (int i = 0; i < numSamples; ++i)
    {
        auto k = Vec::fromRawArray (frames + (size_t) i * numLanes);
        runStageGuarded (shelf, shelfStates, k);
        runStageGuarded (highPass, highPassStates, k);
        Vec::min (k * k, ceiling).copyToRawArray (squared + (size_t) i * numLanes);
    }

    preFilterStates = shelfStates;
    rlbFilterStates = highPassStates;
}

void LevelMatch::sumPowers (SubBlockMeasurement& m, const float* squared, int numSamples, bool stereo) noexcept
{
    const auto weight = stereo ? 0.5f : 1.0f; // stereo powers are the mean of both channels
    const auto fast   = fastCoeff;
    auto fastPower    = fastDryPower;
    float drySum = 0.0f, dryPeak = 0.0f, processedSum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto* s = squared + (size_t) i * numLanes;
        const auto p  = (s[dryLeftLane] + s[dryRightLane]) * weight;
        const auto q  = (s[processedLeftLane] + s[processedRightLane]) * weight;
        fastPower     = fastPower * fast + (1.0f - fast) * p;

        m.dry[(size_t) i]       = p;
        m.processed[(size_t) i] = q;
        drySum += p;
        dryPeak = std::max (dryPeak, p);
        processedSum += q;
    }

    fastDryPower    = fastPower;
    m.dryPeak       = dryPeak;
    m.dryMean       = drySum / (float) numSamples;
    m.processedMean = processedSum / (float) numSamples;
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
    auto power = dryPower;

    for (int i = 0; i < m.numSamples; ++i)
        power = power * slowCoeff + (1.0f - slowCoeff) * m.dry[(size_t) i];

    dryPower     = power;
    wetPower     = power;
    targetGainDb = 0.0f;
    moveGain ({ 0.15f, 9.0f, 60.0f }, dt);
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
                acquiringStep (m, dt);
            }
            else
            {
                state    = Tracking;
                idleTime = 0.0f;
                trackingStep (m, dt);
            }
            break;

        case Silent:
            if (hasSignal)
            {
                state       = Tracking;
                silenceTime = 0.0f;
                idleTime    = 0.0f;
                trackingStep (m, dt);
            }
            else
            {
                silentWithoutSignal (m, dt);
            }
            break;

        case Acquiring:
        case Tracking:
            if (fastDryPower < silentFastPower && m.dryPeak < silentPeakPower)
            {
                state       = Silent;
                silenceTime = 0.0f;
                silentWithoutSignal (m, dt);
            }
            else if (state == Acquiring)
            {
                acquiringStep (m, dt);
            }
            else
            {
                trackingStep (m, dt);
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
    acquiredOnce   = true;
    needsReacquire = false;
}

void LevelMatch::acquiringStep (const SubBlockMeasurement& m, float dt) noexcept
{
    followPowers (m, acquireCoeff);
    updateTarget();
    acquireTime += dt;

    // Measure first; only then move, and only over the part of the sub-block past the measuring time.
    if (acquireTime <= measuringTime)
        gainDb = heldGainDb;
    else
        moveGain ({ 0.05f, 9.0f, 180.0f }, std::min (dt, acquireTime - measuringTime));

    const bool settled = std::abs (targetGainDb - gainDb) <= acquireSettledDb && acquireTime >= acquireSettleTime;

    if (acquireTime >= acquireMaxTime || settled)
        state = Tracking;
}

void LevelMatch::trackingStep (const SubBlockMeasurement& m, float dt) noexcept
{
    followPowers (m, slowCoeff);
    updateTarget();

    // Cuts come quickly (a sudden loud output is the risk); boosts come slowly.
    if (gainDb > targetGainDb)
        moveGain ({ 0.15f, 9.0f, 60.0f }, dt);
    else
        moveGain ({ 0.45f, 27.0f, 60.0f }, dt);
}

void LevelMatch::silentWithoutSignal (const SubBlockMeasurement& m, float dt) noexcept
{
    gainDb = heldGainDb;
    silenceTime += dt;

    if (silenceTime >= silentToIdleTime || m.processedMean < silentProcessedMean)
    {
        state    = Idle;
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
    gainDb *= std::exp (-idleDecayRate * dt);

    if (std::abs (gainDb) < 1.0e-5f)
        gainDb = 0.0f;

    heldGainDb = gainDb;
}

void LevelMatch::followPowers (const SubBlockMeasurement& m, float coefficient) noexcept
{
    auto dry = dryPower, wet = wetPower;

    for (int i = 0; i < m.numSamples; ++i)
    {
        dry = dry * coefficient + (1.0f - coefficient) * m.dry[(size_t) i];
        wet = wet * coefficient + (1.0f - coefficient) * m.processed[(size_t) i];
    }

    dryPower = dry;
    wetPower = wet;
}

void LevelMatch::updateTarget() noexcept
{
    const auto dryDb = powerToDb (dryPower);
    const auto wetDb = powerToDb (wetPower);

    // No boost while the processed signal is below -75 dB, the full boost from -60 dB up.
    const auto maxBoostDb = maxGainDb * std::clamp ((wetDb + 75.0f) / 15.0f, 0.0f, 1.0f);
    targetGainDb          = std::max (std::min (dryDb - wetDb, maxBoostDb), minGainDb);
}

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
            remaining = absolute * std::exp (-dt / motion.timeConstant);
        }
        else
        {
            const auto slewTime = (absolute - motion.exponentialRangeDb) / motion.slewDbPerSecond;
            remaining           = dt <= slewTime
                                      ? absolute - motion.slewDbPerSecond * dt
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
    const auto e = std::exp (-dt / engageTimeConstant);
    engage       = e * engage + (1.0f - e) * (engaged ? 1.0f : 0.0f);

    if (! engaged && engage < engageSnapDistance)
        engage = 0.0f;
    else if (engaged && 1.0f - engage < engageSnapDistance)
        engage = 1.0f;
}

void LevelMatch::applyGain (float* left, float* right, int numSamples, bool engaged) noexcept
{
    if (! engaged && engage == 0.0f && std::abs (appliedGain - 1.0f) <= unityGainSnapDistance)
    {
        appliedGain = 1.0f;
        return;
    }

    const auto target = engage == 0.0f ? 1.0f : dbToGain (engage * gainDb);
    const auto step   = (target - appliedGain) / (float) numSamples;

    for (int j = 0; j < numSamples; ++j)
    {
        const auto gain = appliedGain + (float) (j + 1) * step;
        left[j] *= gain;

        if (right != nullptr)
            right[j] *= gain;
    }

    appliedGain = target;
}
} // namespace Tolvane
