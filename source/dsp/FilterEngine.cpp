#include "FilterEngine.h"

#include <cmath>
#include <cstring>

namespace Tolvane
{
namespace
{
constexpr int subBlockSize         = 32;
constexpr double designRampSeconds = 0.025;
constexpr double switchRampSeconds = 0.015;
constexpr float silentRampValue    = 0.0001f;
constexpr float resonanceThreshold = 0.0001f;
constexpr float butterworthQ       = 0.70710677f;
constexpr float designPi           = juce::MathConstants<float>::pi; // 3.1415927f
constexpr double tinyState         = 1e-25;

int stageCountFor (FilterSlope slope) noexcept
{
    switch (slope)
    {
        case Slope12: return 1;
        case Slope24: return 2;
        case Slope36: return 3;
        case Slope48: return 4;
        case Slope72: return 6;
        case Slope96: return 8;
        case Brickwall: return 16;
    }

    return 2;
}

/** Butterworth Q of stage k (1-based) of an N-stage cascade, 1 / (2 cos ((2k - 1) pi / 4N)), computed once at
    start-up for every stage count in use so that redesigns on the audio thread skip the cosine. */
struct ButterworthTable
{
    ButterworthTable() noexcept
    {
        for (const auto n : { 1, 2, 3, 4, 6, 8, 16 })
            for (int k = 1; k <= n; ++k)
                q[(size_t) n][(size_t) k] = 1.0f / (2.0f * std::cos ((float) (2 * k - 1) * designPi / (float) (4 * n)));
    }

    std::array<std::array<float, 17>, 17> q {};
};

const ButterworthTable butterworthTable;

/** Height in dB of the resonance peak at full resonance, by stage count. */
float resonancePeakFor (int numStages) noexcept
{
    switch (numStages)
    {
        case 3: return 10.5f;
        case 4: return 9.0f;
        case 6: return 7.2f;
        case 8: return 4.8f;
        default: return 12.0f;
    }
}

/** The factor that turns a Q of 1/sqrt(2) into one whose second-order peak is 10^(r^1.35 * peak / 20). */
float resonanceFactor (float resonance, float peakDb) noexcept
{
    const auto g = std::pow (10.0f, std::pow (resonance, 1.35f) * peakDb / 20.0f);
    return std::sqrt (g * (g + std::sqrt (juce::jmax (g * g - 1.0f, 0.0f))));
}

/** The trigonometry of one stage frequency; consecutive stages at the same frequency share it. */
struct StageAngle
{
    float frequency = -1.0f;
    double sinW0 = 0.0, cosW0 = 0.0, halfAngle = 0.0;
};

BiquadCoeffs designStage (bool isHighPass, float frequency, float q, float maxFrequency, double sampleRate,
                          StageAngle& angle) noexcept
{
    q             = juce::jlimit (0.15f, 12.0f, q);
    const auto fc = juce::jmin (juce::jmax (frequency, 10.0f), maxFrequency);

    if (fc <= 0.0f || sampleRate <= 0.0)
        return {};

    if (fc != angle.frequency)
    {
        const auto w0   = juce::MathConstants<double>::twoPi * (double) fc / sampleRate;
        angle.frequency = fc;
        angle.sinW0     = std::sin (w0);
        angle.cosW0     = std::cos (w0);
        // The half-angle forms of (1 -+ cos w0) / 2 keep their accuracy at low frequencies.
        angle.halfAngle = isHighPass ? std::cos (w0 / 2.0) : std::sin (w0 / 2.0);
    }

    const auto alpha  = angle.sinW0 / (2.0 * (double) q);
    const auto a0     = 1.0 + alpha;
    const auto square = angle.halfAngle * angle.halfAngle;

    BiquadCoeffs coeffs;
    coeffs.b0 = square / a0;
    coeffs.b1 = (isHighPass ? -2.0 : 2.0) * square / a0;
    coeffs.b2 = coeffs.b0;
    coeffs.a1 = -2.0 * angle.cosW0 / a0;
    coeffs.a2 = juce::jlimit (-0.999999, 0.999999, (1.0 - alpha) / a0);

    const auto a1Limit = 1.0 + coeffs.a2 - 1e-9;
    coeffs.a1          = juce::jlimit (-a1Limit, a1Limit, coeffs.a1);
    return coeffs;
}

/** A stage that comes back into use starts from silence. Its old state belongs to another design, and fed into
    a low cutoff it rings tens of dB above the signal (delta monitoring, which is not saturated, let it through
    at up to +77 dBFS). */
void clearStagesComingIntoUse (FilterSection& section, int newNumStages) noexcept
{
    for (auto k = juce::jmax (section.numStages, 0); k < newNumStages; ++k)
        section.stages[(size_t) k].z1 = section.stages[(size_t) k].z2 = 0.0;
}

double flushTiny (double state) noexcept
{
    return std::abs (state) < tinyState ? 0.0 : state;
}

bool hasFiniteStates (const FilterSection& section) noexcept
{
    for (int k = 0; k < section.numStages; ++k)
        if (! std::isfinite (section.stages[(size_t) k].z1) || ! std::isfinite (section.stages[(size_t) k].z2))
            return false;

    return true;
}

/** A non-finite input would otherwise poison the recursion for good. */
void clearIfNotFinite (FilterSection& section) noexcept
{
    if (! hasFiniteStates (section))
        section.reset();
}

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

void copyDesign (const FilterSection& from, FilterSection& to) noexcept
{
    clearStagesComingIntoUse (to, from.numStages);
    to.numStages = from.numStages;
    for (size_t k = 0; k < (size_t) FilterSection::maxStages; ++k)
        to.stages[k].coeffs = from.stages[k].coeffs;
}

/** The focus ramp's value for a snapshot, or -1 when neither filter is on. */
float focusTargetFor (const FilterParams& p) noexcept
{
    if (p.hpfEnabled && p.lpfEnabled)
        return p.auditionFocus != AuditionFocus::HighPass ? 1.0f : 0.0f;

    if (p.lpfEnabled)
        return 1.0f;

    return p.hpfEnabled ? 0.0f : -1.0f;
}

bool runsFilter (bool filterEnabled, const FilterSection& section) noexcept
{
    return filterEnabled && section.enabled && section.numStages > 0;
}
} // namespace

//==============================================================================
float BiquadCoeffs::getMagnitudeAt (float frequency, float sampleRate) const noexcept
{
    if (frequency <= 0.0f || sampleRate <= 0.0f)
        return 1.0f;

    const auto w    = juce::MathConstants<double>::twoPi * (double) frequency / (double) sampleRate;
    const auto cos1 = std::cos (w), sin1 = std::sin (w);
    const auto cos2 = std::cos (2.0 * w), sin2 = std::sin (2.0 * w);

    const auto denominator = std::hypot (1.0 + a1 * cos1 + a2 * cos2, -(a1 * sin1 + a2 * sin2));
    if (denominator < 1e-12)
        return 1.0f;

    return (float) (std::hypot (b0 + b1 * cos1 + b2 * cos2, -(b1 * sin1 + b2 * sin2)) / denominator);
}

//==============================================================================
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

void FilterSection::updateCoefficients (bool isHighPass, float frequency, FilterSlope slope, float curve,
                                        float resonance) noexcept
{
    const auto isBrickwall = slope == Brickwall;
    clearStagesComingIntoUse (*this, stageCountFor (slope));
    numStages = stageCountFor (slope);

    if (isBrickwall)
        curve = 0.0f;

    const auto fs           = (float) sampleRate;
    const auto c            = juce::jlimit (0.0f, 1.0f, curve);
    const auto t            = juce::jlimit (0.0f, 1.0f, (frequency / (0.5f * fs) - 0.5f) / 0.3f);
    const auto nyquistFade  = 1.0f - t * t * (3.0f - 2.0f * t);
    const auto maxFrequency = 0.495f * fs;
    const auto useResonance = ! isBrickwall && resonance > resonanceThreshold;
    StageAngle angle;

    if (numStages == 1)
    {
        auto q = (c * 0.45f * nyquistFade + 1.0f) * butterworthQ;
        if (useResonance)
            q *= resonanceFactor (resonance, 12.0f);

        stages[0].coeffs = designStage (isHighPass, frequency, q, maxFrequency, sampleRate, angle);
    }
    else
    {
        // The curve spreads the stage frequencies (low-Q stages of a low-pass below the cutoff, high-Q above;
        // mirrored for a high-pass) and raises the higher Qs, softening or sharpening the knee.
        const auto spread = isHighPass ? -0.08f : 0.08f;
        const auto n      = (float) numStages;

        for (int k = 1; k <= numStages; ++k)
        {
            auto q                    = butterworthTable.q[(size_t) numStages][(size_t) k];
            const auto spreadOctaves  = ((float) k - (n + 1.0f) / 2.0f) / n * spread * c * nyquistFade;
            const auto stageFrequency = spreadOctaves == 0.0f ? frequency : frequency * std::exp2 (spreadOctaves);
            q *= 1.0f + (float) k / n * 0.22f * c * nyquistFade;

            if (k == numStages && useResonance)
                q *= resonanceFactor (resonance, resonancePeakFor (numStages));

            stages[(size_t) k - 1].coeffs = designStage (isHighPass, stageFrequency, q, maxFrequency, sampleRate, angle);
        }
    }

    for (auto k = (size_t) numStages; k < (size_t) maxStages; ++k)
        stages[k].coeffs = {};
}

float FilterSection::getMagnitudeAt (float frequency) const noexcept
{
    if (! enabled || numStages <= 0)
        return 1.0f;

    auto magnitude = 1.0f;
    for (int k = 0; k < numStages; ++k)
        magnitude *= stages[(size_t) k].coeffs.getMagnitudeAt (frequency, (float) sampleRate);

    return magnitude;
}

float FilterSection::processSample (float input) noexcept
{
    auto sample = input;

    for (int k = 0; k < numStages; ++k)
    {
        auto& stage       = stages[(size_t) k];
        const auto& coeff = stage.coeffs;
        const auto x      = (double) sample;
        const auto y      = coeff.b0 * x + stage.z1;
        stage.z1          = flushTiny (coeff.b1 * x - coeff.a1 * y + stage.z2);
        stage.z2          = flushTiny (coeff.b2 * x - coeff.a2 * y);
        sample            = (float) y;
    }

    return sample;
}

//==============================================================================
bool FilterEngine::DesignInputs::isSameAs (const DesignInputs& other) const noexcept
{
    return slope == other.slope && sameBits (frequency, other.frequency) && sameBits (curve, other.curve)
           && sameBits (resonance, other.resonance);
}

void FilterEngine::Chain::add (FilterSection& leftSection, FilterSection& rightSection) noexcept
{
    left[(size_t) numSections]  = &leftSection;
    right[(size_t) numSections] = &rightSection;
    ++numSections;
}

//==============================================================================
void FilterEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate   = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlockSize = juce::jmax (maximumBlockSize, 16384);

    for (auto* buffer : { &dryLeft, &dryRight, &deltaLeft, &deltaRight, &highBandLeft, &highBandRight })
        buffer->assign ((size_t) maxBlockSize, 0.0f);

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) maxBlockSize);

    for (auto* section : { &hpfLeft, &hpfRight, &lpfLeft, &lpfRight, &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft,
                           &lpfRemovedRight })
        section->prepare (sampleRate);

    const auto designSteps = (int) std::floor (designRampSeconds * sampleRate);
    const auto switchSteps = (int) std::floor (switchRampSeconds * sampleRate);

    for (auto* ramp : { &hpfFreqRamp, &lpfFreqRamp, &resonanceRamp, &hpfCurveRamp, &lpfCurveRamp })
        ramp->reset (designSteps);

    for (auto* ramp : { &wetRamp, &deltaRamp, &focusRamp, &removedGainRamp })
        ramp->reset (switchSteps);

    // The sample rate may have changed: every design is stale.
    hpfDesign = lpfDesign = hpfRemovedDesign = lpfRemovedDesign = DesignInputs {};
    reset();
}

void FilterEngine::reset() noexcept
{
    for (auto* section : { &hpfLeft, &hpfRight, &lpfLeft, &lpfRight, &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft,
                           &lpfRemovedRight })
        section->reset();

    applyPendingRequests();
    jumpAllRamps();

    if (oversampler != nullptr)
        oversampler->reset();
}

void FilterEngine::jumpAllRamps() noexcept
{
    // The audio after a reset starts with the settings of the last snapshot, not a glide into them.
    hpfFreqRamp.setCurrentAndTargetValue (params.hpfFreq);
    lpfFreqRamp.setCurrentAndTargetValue (params.lpfFreq);
    resonanceRamp.setCurrentAndTargetValue (params.resonance);
    hpfCurveRamp.setCurrentAndTargetValue (params.hpfCurve);
    lpfCurveRamp.setCurrentAndTargetValue (params.lpfCurve);
    wetRamp.setCurrentAndTargetValue (params.bypass ? 0.0f : 1.0f);
    jumpMonitoringRamps();
    updateFilterCoeffs (currentDesignRampValues(), true);
}

void FilterEngine::jumpMonitoringRamps() noexcept
{
    deltaRamp.setCurrentAndTargetValue (deltaMonitoring ? 1.0f : 0.0f);
    removedGainRamp.setCurrentAndTargetValue (params.hpfEnabled || params.lpfEnabled ? 1.0f : 0.0f);
    focusRamp.setCurrentAndTargetValue (juce::jmax (0.0f, focusTargetFor (params)));
}

//==============================================================================
void FilterEngine::setParameters (const FilterParams& newParams) noexcept
{
    params = newParams;

    hpfLeft.enabled = hpfRight.enabled = params.hpfEnabled;
    lpfLeft.enabled = lpfRight.enabled = params.lpfEnabled;

    hpfFreqRamp.setTargetValue (params.hpfFreq);
    lpfFreqRamp.setTargetValue (params.lpfFreq);
    resonanceRamp.setTargetValue (params.resonance);
    hpfCurveRamp.setTargetValue (params.hpfCurve);
    lpfCurveRamp.setTargetValue (params.lpfCurve);

    wetRamp.setTargetValue (params.bypass ? 0.0f : 1.0f);
    removedGainRamp.setTargetValue (params.hpfEnabled || params.lpfEnabled ? 1.0f : 0.0f);

    if (const auto focus = focusTargetFor (params); focus >= 0.0f)
        focusRamp.setTargetValue (focus);
}

void FilterEngine::setOversamplingEnabled (bool shouldOversample) noexcept
{
    params.oversampling2x = shouldOversample;
}

void FilterEngine::setDeltaMonitoring (bool shouldMonitorDelta) noexcept
{
    deltaRequested.store (shouldMonitorDelta, std::memory_order_release);
}

void FilterEngine::setAuditionFocus (AuditionFocus focus) noexcept
{
    focusRequest.store ((int) focus, std::memory_order_release);
}

const float* FilterEngine::getChunkInput (int channel) const noexcept
{
    if (! chunkInputKept)
        return nullptr;

    return channel == 0 ? dryLeft.data() : dryRight.data();
}

void FilterEngine::applyPendingRequests() noexcept
{
    const auto requested = deltaRequested.load (std::memory_order_acquire);
    if (requested != deltaMonitoring)
    {
        deltaMonitoring = requested;
        deltaRamp.setTargetValue (requested ? 1.0f : 0.0f);

        // The removed band starts from silence.
        if (requested)
            for (auto* section : { &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft, &lpfRemovedRight })
                section->reset();
    }

    const auto focus = focusRequest.exchange (noFocusRequest, std::memory_order_acq_rel);
    if (focus != noFocusRequest)
    {
        params.auditionFocus = static_cast<AuditionFocus> (focus);
        if (params.hpfEnabled && params.lpfEnabled)
            focusRamp.setTargetValue (focus != 0 ? 1.0f : 0.0f);
    }
}

//==============================================================================
FilterEngine::DesignRampValues FilterEngine::currentDesignRampValues() const noexcept
{
    return { hpfFreqRamp.getCurrentValue(), lpfFreqRamp.getCurrentValue(), resonanceRamp.getCurrentValue(),
             hpfCurveRamp.getCurrentValue(), lpfCurveRamp.getCurrentValue() };
}

bool FilterEngine::DesignRampValues::isSameAs (const DesignRampValues& other) const noexcept
{
    return sameBits (hpfFrequency, other.hpfFrequency) && sameBits (lpfFrequency, other.lpfFrequency)
           && sameBits (resonance, other.resonance) && sameBits (hpfCurve, other.hpfCurve)
           && sameBits (lpfCurve, other.lpfCurve);
}

void FilterEngine::updateFilterCoeffs (const DesignRampValues& values, bool includeRemovedBands) noexcept
{
    const auto [hpfFrequency, lpfFrequency, resonance, hpfCurve, lpfCurve] = values;

    // Left and right are prepared alike, so the right section takes a copy of the left design.
    auto design =
        [] (FilterSection& left, FilterSection& right, DesignInputs& last, const DesignInputs& wanted, bool isHighPass)
    {
        if (last.isSameAs (wanted))
            return;

        left.updateCoefficients (isHighPass, wanted.frequency, static_cast<FilterSlope> (wanted.slope), wanted.curve,
                                 wanted.resonance);
        copyDesign (left, right);
        last = wanted;
    };

    design (hpfLeft, hpfRight, hpfDesign, { hpfFrequency, hpfCurve, resonance, params.hpfSlope }, true);
    design (lpfLeft, lpfRight, lpfDesign, { lpfFrequency, lpfCurve, resonance, params.lpfSlope }, false);

    // The removed bands are only heard during delta monitoring; designing them later gives the same result.
    if (includeRemovedBands)
    {
        design (hpfRemovedLeft, hpfRemovedRight, hpfRemovedDesign, { hpfFrequency, hpfCurve, 0.0f, params.hpfSlope },
                false);
        design (lpfRemovedLeft, lpfRemovedRight, lpfRemovedDesign, { lpfFrequency, lpfCurve, 0.0f, params.lpfSlope },
                true);
    }
}

//==============================================================================
void FilterEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    applyPendingRequests();
    chunkInputKept = false;

    // Fully bypassed: the audio passes untouched and nothing advances.
    if (! wetRamp.isSmoothing() && wetRamp.getCurrentValue() <= silentRampValue)
        return;

    chunkInputKept = true;

    for (int start = 0; start < numSamples; start += maxBlockSize)
        processStereoChunk (left + start, right != nullptr ? right + start : nullptr,
                            juce::jmin (maxBlockSize, numSamples - start));
}

void FilterEngine::processStereoChunk (float* left, float* right, int numSamples) noexcept
{
    std::copy (left, left + numSamples, dryLeft.data());
    if (right != nullptr)
        std::copy (right, right + numSamples, dryRight.data());

    const auto needRemoved = deltaMonitoring || deltaRamp.isSmoothing() || deltaRamp.getCurrentValue() > silentRampValue;

    filterChunk (left, right, numSamples, needRemoved);

    if (needRemoved)
        mixRemovedBands (right != nullptr, numSamples);

    applySaturation (left, right, numSamples);
    crossfadeToRemovedBand (left, right, numSamples, needRemoved);
    crossfadeToDry (left, right, numSamples);
}

void FilterEngine::filterChunk (float* left, float* right, int numSamples, bool needRemoved) noexcept
{
    // Consecutive sub-blocks of 32 whose design inputs do not move are filtered in one run.
    auto runStart = 0;
    DesignRampValues runValues;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto length = juce::jmin (subBlockSize, numSamples - start);
        for (auto* ramp : { &hpfFreqRamp, &lpfFreqRamp, &resonanceRamp, &hpfCurveRamp, &lpfCurveRamp })
            ramp->skip (length);

        const auto values = currentDesignRampValues();
        if (start > 0 && ! values.isSameAs (runValues))
        {
            filterRun (runValues, left, right, runStart, start - runStart, needRemoved);
            runStart = start;
        }

        runValues = values;
    }

    filterRun (runValues, left, right, runStart, numSamples - runStart, needRemoved);
}

void FilterEngine::filterRun (const DesignRampValues& values, float* left, float* right, int start, int length,
                              bool needRemoved) noexcept
{
    updateFilterCoeffs (values, needRemoved);

    auto chain = filterChain();
    runChain (chain, dryLeft.data(), right != nullptr ? dryRight.data() : nullptr, left, right, start, length);

    if (! needRemoved)
        return;

    Chain lowBand, highBand;
    lowBand.add (hpfRemovedLeft, hpfRemovedRight);
    highBand.add (lpfRemovedLeft, lpfRemovedRight);

    const auto stereo = right != nullptr;
    runChain (lowBand, dryLeft.data(), stereo ? dryRight.data() : nullptr, deltaLeft.data(),
              stereo ? deltaRight.data() : nullptr, start, length);
    runChain (highBand, dryLeft.data(), stereo ? dryRight.data() : nullptr, highBandLeft.data(),
              stereo ? highBandRight.data() : nullptr, start, length);
}

FilterEngine::Chain FilterEngine::filterChain() noexcept
{
    Chain chain;
    if (runsFilter (params.hpfEnabled, hpfLeft))
        chain.add (hpfLeft, hpfRight);

    if (runsFilter (params.lpfEnabled, lpfLeft))
        chain.add (lpfLeft, lpfRight);

    return chain;
}

void FilterEngine::runChain (Chain& chain, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             int start, int length) noexcept
{
    auto numStages = 0;
    auto sameShape = true;
    for (size_t s = 0; s < (size_t) chain.numSections; ++s)
    {
        numStages += chain.left[s]->numStages;
        sameShape = sameShape && chain.left[s]->numStages == chain.right[s]->numStages;
    }

    if (numStages == 0)
    {
        if (inLeft != outLeft)
            std::copy (inLeft + start, inLeft + start + length, outLeft + start);
        if (inRight != nullptr && inRight != outRight)
            std::copy (inRight + start, inRight + start + length, outRight + start);
        return;
    }

    if (inRight == nullptr || ! sameShape)
    {
        runChainPlain (chain, inLeft, inRight, outLeft, outRight, start, length);
        return;
    }

    cascade.numStages = numStages;
    auto lane         = (size_t) 0;
    for (size_t s = 0; s < (size_t) chain.numSections; ++s)
    {
        for (size_t k = 0; k < (size_t) chain.left[s]->numStages; ++k, ++lane)
        {
            const FilterSection::Stage* pair[2] = { &chain.left[s]->stages[k], &chain.right[s]->stages[k] };
            for (size_t channel = 0; channel < 2; ++channel)
            {
                const auto& stage         = *pair[channel];
                cascade.b0[lane][channel] = stage.coeffs.b0;
                cascade.b1[lane][channel] = stage.coeffs.b1;
                cascade.b2[lane][channel] = stage.coeffs.b2;
                cascade.a1[lane][channel] = stage.coeffs.a1;
                cascade.a2[lane][channel] = stage.coeffs.a2;
                cascade.z1[lane][channel] = stage.z1;
                cascade.z2[lane][channel] = stage.z2;
            }
        }
    }

    if (! processCascade (cascade, inLeft + start, inRight + start, outLeft + start, outRight + start, length))
    {
        // A state turned non-finite somewhere in the run: redo it sub-block by sub-block from the sections'
        // untouched states, so exactly the sub-blocks from the poisoned one on are handled as they should be.
        runChainPlain (chain, inLeft, inRight, outLeft, outRight, start, length);
        return;
    }

    lane = 0;
    for (size_t s = 0; s < (size_t) chain.numSections; ++s)
    {
        for (size_t k = 0; k < (size_t) chain.left[s]->numStages; ++k, ++lane)
        {
            FilterSection::Stage* pair[2] = { &chain.left[s]->stages[k], &chain.right[s]->stages[k] };
            for (size_t channel = 0; channel < 2; ++channel)
            {
                pair[channel]->z1 = cascade.z1[lane][channel];
                pair[channel]->z2 = cascade.z2[lane][channel];
            }
        }
    }
}

void FilterEngine::runChainPlain (Chain& chain, const float* inLeft, const float* inRight, float* outLeft,
                                  float* outRight, int start, int length) noexcept
{
    const auto end = start + length;

    for (int subBlock = start; subBlock < end; subBlock += subBlockSize)
    {
        const auto subBlockEnd = juce::jmin (end, subBlock + subBlockSize);

        for (int i = subBlock; i < subBlockEnd; ++i)
        {
            auto sample = inLeft[i];
            for (size_t s = 0; s < (size_t) chain.numSections; ++s)
                sample = chain.left[s]->processSample (sample);
            outLeft[i] = sample;
        }

        if (inRight != nullptr)
        {
            for (int i = subBlock; i < subBlockEnd; ++i)
            {
                auto sample = inRight[i];
                for (size_t s = 0; s < (size_t) chain.numSections; ++s)
                    sample = chain.right[s]->processSample (sample);
                outRight[i] = sample;
            }
        }

        for (size_t s = 0; s < (size_t) chain.numSections; ++s)
        {
            clearIfNotFinite (*chain.left[s]);
            if (inRight != nullptr)
                clearIfNotFinite (*chain.right[s]);
        }
    }
}

void FilterEngine::mixRemovedBands (bool stereo, int numSamples) noexcept
{
    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto e = focusRamp.getNextValue();
        const auto g = removedGainRamp.getNextValue();
        deltaLeft[i] = (deltaLeft[i] * (1.0f - e) + highBandLeft[i] * e) * g;
        if (stereo)
            deltaRight[i] = (deltaRight[i] * (1.0f - e) + highBandRight[i] * e) * g;
    }
}

void FilterEngine::applySaturation (float* left, float* right, int numSamples) noexcept
{
    if (! params.oversampling2x || oversampler == nullptr)
    {
        saturateInPlace (left, numSamples);
        if (right != nullptr)
            saturateInPlace (right, numSamples);
        return;
    }

    float* channels[] = { left, right != nullptr ? right : left };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
    auto upsampled = oversampler->processSamplesUp (block);

    for (size_t channel = 0; channel < 2; ++channel)
        saturateInPlace (upsampled.getChannelPointer (channel), (int) upsampled.getNumSamples());

    oversampler->processSamplesDown (block);

    // A non-finite sample leaves the oversampler's filters non-finite for good; the last sample shows it.
    if (! std::isfinite (left[numSamples - 1]) || (right != nullptr && ! std::isfinite (right[numSamples - 1])))
        oversampler->reset();
}

void FilterEngine::crossfadeToRemovedBand (float* left, float* right, int numSamples, bool needRemoved) noexcept
{
    if (! needRemoved)
    {
        deltaRamp.skip (numSamples);
        focusRamp.skip (numSamples);
        removedGainRamp.skip (numSamples);
        return;
    }

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto d = deltaRamp.getNextValue();
        left[i]      = left[i] * (1.0f - d) + deltaLeft[i] * d;
        if (right != nullptr)
            right[i] = right[i] * (1.0f - d) + deltaRight[i] * d;
    }
}

void FilterEngine::crossfadeToDry (float* left, float* right, int numSamples) noexcept
{
    if (! wetRamp.isSmoothing() && wetRamp.getCurrentValue() >= 0.999f)
        return;

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto w = wetRamp.getNextValue();
        left[i]      = left[i] * w + dryLeft[i] * (1.0f - w);
        if (right != nullptr)
            right[i] = right[i] * w + dryRight[i] * (1.0f - w);
    }
}

//==============================================================================
float FilterEngine::calculateAnalyticalMagnitude (const FilterParams& p, float frequency, double rate) noexcept
{
    if (rate <= 0.0 || frequency <= 0.0f || p.bypass)
        return 1.0f;

    auto factorFor = [frequency, rate] (bool isHighPass, float cutoff, FilterSlope slope, float curve, float resonance)
    {
        FilterSection section;
        section.prepare (rate);
        section.updateCoefficients (isHighPass, cutoff, slope, curve, resonance);
        return section.getMagnitudeAt (frequency);
    };

    const auto highPass = p.hpfEnabled ? factorFor (true, p.hpfFreq, p.hpfSlope, p.hpfCurve, p.resonance) : 1.0f;
    const auto lowPass  = p.lpfEnabled ? factorFor (false, p.lpfFreq, p.lpfSlope, p.lpfCurve, p.resonance) : 1.0f;
    return highPass * lowPass;
}
} // namespace Tolvane
