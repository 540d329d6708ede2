/*
 * Filters mono or stereo audio with a high-pass and a low-pass, either through zero-latency
 * sections or through a linear-phase filter, and fades between settings and modes with ramps.
 * prepare comes first, as it sizes the work buffers the stages share. setParameters stores a
 * snapshot and aims the ramps; delta and focus changes are posted as atomics and taken up at the
 * next block or reset. processStereo then cuts the block into chunks, and each one is filtered,
 * saturated, crossfaded to the removed band, crossfaded to the dry signal and finally faded for a
 * phase-mode switch.
 */
#include "FilterEngine.h"

#include <cmath>
#include <cstring>

namespace Tolvane
{
namespace
{
// Cutoff, resonance and curve move at most once per this many samples. At 48 kHz the 25 ms design
// ramp is 1200 samples, so a glide passes through about 38 designs.
constexpr int subBlockSize         = 32;
constexpr double designRampSeconds = 0.025;
constexpr double switchRampSeconds = 0.015;
// A ramp at or below this counts as zero, both for the bypass shortcut and for dropping the
// removed bands.
constexpr float silentRampValue    = 0.0001f;

// Comparing bits rather than values lets a NaN equal itself, so it cannot force a new design for
// every sub-block; 0 and -0 count as different, which costs one extra design at most per change.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** The focus ramp's value for a snapshot, or -1 when neither filter is on. */
float focusTargetFor (const FilterParams& p) noexcept
{
    // On this ramp 0 selects the band the high-pass removes and 1 the band the low-pass removes,
    // as mixRemovedBands weighs them.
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
bool FilterEngine::DesignInputs::isSameAs (const DesignInputs& other) const noexcept
{
    return slope == other.slope && sameBits (frequency, other.frequency) && sameBits (curve, other.curve)
           && sameBits (resonance, other.resonance);
}

//==============================================================================
void FilterEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    // A rate that is zero, negative or NaN fails the comparison and becomes 44100. The chunk size
    // is at least 16384 whatever the host announces, and processStereo splits longer blocks.
    sampleRate   = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlockSize = juce::jmax (maximumBlockSize, 16384);

    for (auto* buffer : { &dryLeft, &dryRight, &deltaLeft, &deltaRight, &highBandLeft, &highBandRight, &stageLeft,
                          &stageRight, &lowPassAloneLeft, &lowPassAloneRight })
        buffer->assign ((size_t) maxBlockSize, 0.0f);

    oversampler.prepare();

    for (auto* section : { &hpfLeft, &hpfRight, &lpfLeft, &lpfRight, &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft,
                           &lpfRemovedRight })
        section->prepare (sampleRate);

    // Ramp lengths are whole samples, rounded down: at 44.1 kHz 1102 for design changes and 661
    // for switches.
    const auto designSteps = (int) std::floor (designRampSeconds * sampleRate);
    const auto switchSteps = (int) std::floor (switchRampSeconds * sampleRate);

    for (auto* ramp : designRamps())
        ramp->reset (designSteps);

    for (auto* ramp :
         { &wetRamp, &deltaRamp, &focusRamp, &removedGainRamp, &saturationRamp, &phaseModeRamp, &linearPhaseEntryRamp })
        ramp->reset (switchSteps);

    hpfPlacement.prepare (switchSteps, maxBlockSize);
    lpfPlacement.prepare (switchSteps, maxBlockSize);
    // Linear phase allocates and starts its design thread only when wanted: now, or later from startLinearPhase.
    linearPhase.prepare (sampleRate, params, params.linearPhase);

    // The sample rate may have changed: every design is stale.
    hpfDesign = lpfDesign = hpfRemovedDesign = lpfRemovedDesign = DesignInputs {};
    // This comes after the ramps have their lengths and the design records are cleared, because
    // reset jumps the ramps and runs the design pass for all eight sections at the new rate.
    reset();
}

void FilterEngine::reset() noexcept
{
    for (auto* section : { &hpfLeft, &hpfRight, &lpfLeft, &lpfRight, &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft,
                           &lpfRemovedRight })
        section->reset();

    // Requests are taken before the jump, since jumpAllRamps reads deltaMonitoring and the
    // audition focus; the other way round a waiting request would begin as a glide after the
    // reset.
    applyPendingRequests();
    jumpAllRamps();

    oversampler.reset();

    linearPhase.reset();
    // Linear phase counts as applied only when it is both wanted and ready. Otherwise the wanted
    // and applied modes differ, and switchPhaseModeWhenFadedOut makes the change later.
    linearPhaseApplied = params.linearPhase && linearPhase.isReady();
    // A switch into linear phase still waiting for its first kernel stays faded out.
    phaseModeRamp.setCurrentAndTargetValue (params.linearPhase == linearPhaseApplied ? 1.0f : 0.0f);
    linearPhaseEntryRamp.setCurrentAndTargetValue (1.0f);
}

void FilterEngine::jumpAllRamps() noexcept
{
    // The audio after a reset starts with the settings of the last snapshot, not a glide into them.
    setRampTargets (true);
    deltaRamp.setCurrentAndTargetValue (deltaMonitoring ? 1.0f : 0.0f);
    // The removed bands are designed here even with delta monitoring off, so turning it on at
    // unchanged settings finds their designs in place.
    updateFilterCoeffs (currentDesignRampValues(), true);
}

// Aims every ramp that follows the snapshot, gliding or at once. deltaRamp is not among them,
// because it follows the posted delta request and, in linear phase, the arrival of the kernels.
void FilterEngine::setRampTargets (bool jump) noexcept
{
    auto setTarget = [jump] (LinearRamp& ramp, float target)
    {
        if (jump)
            ramp.setCurrentAndTargetValue (target);
        else
            ramp.setTargetValue (target);
    };

    setTarget (hpfFreqRamp, params.hpfFreq);
    setTarget (lpfFreqRamp, params.lpfFreq);
    setTarget (resonanceRamp, params.resonance);
    setTarget (hpfCurveRamp, params.hpfCurve);
    setTarget (lpfCurveRamp, params.lpfCurve);
    setTarget (wetRamp, params.bypass ? 0.0f : 1.0f);
    setTarget (saturationRamp, params.saturation ? 1.0f : 0.0f);
    // With neither filter on nothing is removed, so the removed band fades to silence, in line
    // with the silent case of DeltaMonitoring.
    setTarget (removedGainRamp, params.hpfEnabled || params.lpfEnabled ? 1.0f : 0.0f);

    // With neither filter on there is no band to focus: the ramp keeps its course, or a jump settles it at 0.
    if (const auto focus = focusTargetFor (params); focus >= 0.0f || jump)
        setTarget (focusRamp, juce::jmax (0.0f, focus));

    hpfPlacement.setTarget (params.hpfPlacement);
    lpfPlacement.setTarget (params.lpfPlacement);
    if (jump)
    {
        hpfPlacement.jumpToTarget();
        lpfPlacement.jumpToTarget();
    }
}

//==============================================================================
void FilterEngine::setParameters (const FilterParams& newParams) noexcept
{
    // The whole snapshot is replaced, including an audition focus or oversampling choice set
    // separately since the last one. A focus request still waiting is applied on top at the next
    // block.
    params = newParams;

    hpfLeft.enabled = hpfRight.enabled = params.hpfEnabled;
    lpfLeft.enabled = lpfRight.enabled = params.lpfEnabled;

    setRampTargets (false);

    // The kernels are asked for as soon as linear phase is wanted, while the old mode is still
    // fading out, so their design overlaps the fade.
    if (params.linearPhase)
        linearPhase.setParameters (params, needsRemovedBands());

    // A mode that differs from the applied one fades the output to 0, where the switch happens.
    // Asking for the applied mode again before that simply turns the fade back to 1.
    phaseModeRamp.setTargetValue (params.linearPhase != linearPhaseApplied ? 0.0f : 1.0f);
}

void FilterEngine::startLinearPhase()
{
    linearPhase.startInBackground();
}

// Settled means that the wanted mode is running, its fade-in has ended and, in linear phase, the
// filter itself reports no change under way.
bool FilterEngine::isPhaseModeSettled() const noexcept
{
    return params.linearPhase == linearPhaseApplied && ! phaseModeRamp.isSmoothing()
           && (! linearPhaseApplied || linearPhase.isSettled());
}

// This writes params directly, without an atomic, so it must not run at the same time as
// processing. The two setters below only post a value and may be called from another thread.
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

// Gives the input of the last chunk processed, not of the whole block: after 20000 samples in
// chunks of 16384 it is the final 3616. In linear phase it is the delayed input. The result is
// null when the last block took the bypass shortcut, and after a mono block the right buffer holds
// nothing current.
const float* FilterEngine::getChunkInput (int channel) const noexcept
{
    if (! chunkInputKept)
        return nullptr;

    return channel == 0 ? dryLeft.data() : dryRight.data();
}

void FilterEngine::applyPendingRequests() noexcept
{
    const auto requested = deltaRequested.load (std::memory_order_acquire);
    // Only the latest state counts: on and off again between two blocks changes nothing and clears
    // no filter.
    if (requested != deltaMonitoring)
    {
        deltaMonitoring = requested;
        deltaRamp.setTargetValue (requested ? 1.0f : 0.0f);

        // The removed band starts from silence.
        if (requested)
            for (auto* section : { &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft, &lpfRemovedRight })
                section->reset();
    }

    // The exchange reads the request and empties the slot in one step, so a focus posted at that
    // moment is either taken now or kept for the next block, not overwritten.
    const auto focus = focusRequest.exchange (noFocusRequest, std::memory_order_acq_rel);
    if (focus != noFocusRequest)
    {
        params.auditionFocus = static_cast<AuditionFocus> (focus);
        // With fewer than two filters on, the focus is only remembered; setRampTargets uses it
        // once both are on.
        if (params.hpfEnabled && params.lpfEnabled)
            focusRamp.setTargetValue (focus != 0 ? 1.0f : 0.0f);
    }
}

//==============================================================================
std::array<FilterEngine::LinearRamp*, 5> FilterEngine::designRamps() noexcept
{
    return { &hpfFreqRamp, &lpfFreqRamp, &resonanceRamp, &hpfCurveRamp, &lpfCurveRamp };
}

// The values are in the order in which updateFilterCoeffs unpacks them. Three are frequencies or
// resonance and two are curves, all floats, so the compiler would not notice a swap.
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
        // Unchanged inputs cost only this comparison, which is why callers can ask for
        // coefficients on every run. The slope comes from params, not from a ramp, so a new slope
        // takes effect at the next run.
        if (last.isSameAs (wanted))
            return;

        left.updateCoefficients (isHighPass, wanted.frequency, static_cast<FilterSlope> (wanted.slope), wanted.curve,
                                 wanted.resonance);
        right.copyDesignFrom (left);
        last = wanted;
    };

    design (hpfLeft, hpfRight, hpfDesign, { hpfFrequency, hpfCurve, resonance, params.hpfSlope }, true);
    design (lpfLeft, lpfRight, lpfDesign, { lpfFrequency, lpfCurve, resonance, params.lpfSlope }, false);

    // The removed bands are only heard during delta monitoring; designing them later gives the same result.
    if (includeRemovedBands)
    {
        // The filter type is flipped and the resonance is 0: what a high-pass removes is heard
        // through a low-pass at the same cutoff, slope and curve, the same rule
        // DeltaMonitoring::makeHeardParams follows.
        design (hpfRemovedLeft, hpfRemovedRight, hpfRemovedDesign, { hpfFrequency, hpfCurve, 0.0f, params.hpfSlope },
                false);
        design (lpfRemovedLeft, lpfRemovedRight, lpfRemovedDesign, { lpfFrequency, lpfCurve, 0.0f, params.lpfSlope },
                true);
    }
}

//==============================================================================
void FilterEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The right channel may be null for mono, but not the left. An empty block leaves waiting
    // requests for the next one.
    if (left == nullptr || numSamples <= 0)
        return;

    applyPendingRequests();

    // Delta monitoring switched on or off since the snapshot changes which kernels linear phase needs.
    if (params.linearPhase)
        linearPhase.setParameters (params, needsRemovedBands());

    // The removed bands arrive with their kernels; the crossfade to them waits until they are whole, so that
    // turning delta monitoring on in linear phase leaves no gap.
    if (linearPhaseApplied && deltaMonitoring)
        deltaRamp.setTargetValue (linearPhase.areRemovedBandsWhole() ? 1.0f : 0.0f);

    // This follows the setParameters call above, so the kernel it tries to adopt has been asked
    // for with the current delta state.
    switchPhaseModeWhenFadedOut();
    // Cleared before the bypass shortcut, so that getChunkInput does not hand out an older block's
    // audio.
    chunkInputKept = false;

    // Fully bypassed: the audio passes untouched and nothing advances. In linear phase the bypassed audio is
    // the delayed input, so the delay keeps running.
    if (! wetRamp.isSmoothing() && wetRamp.getCurrentValue() <= silentRampValue && ! linearPhaseApplied
        && ! phaseModeRamp.isSmoothing() && ! params.linearPhase)
        return;

    chunkInputKept = true;

    // With maxBlockSize 16384 a block of 20000 becomes chunks of 16384 and 3616, so no work buffer
    // is overrun.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processStereoChunk (left + start, right != nullptr ? right + start : nullptr,
                            juce::jmin (maxBlockSize, numSamples - start));
}

void FilterEngine::processStereoChunk (float* left, float* right, int numSamples) noexcept
{
    // The input is kept before anything else because the stages write over left and right; the
    // filters, the removed bands and the bypass crossfade all read this copy.
    std::copy (left, left + numSamples, dryLeft.data());
    if (right != nullptr)
        std::copy (right, right + numSamples, dryRight.data());

    // Decided once for the chunk, since the filtering, the mix and the crossfade must agree: the
    // crossfade reads delta buffers that the other two fill only when this is true.
    const auto needRemoved = needsRemovedBands();
    if (! linearPhaseApplied)
        domains.arrange (placed (true), placed (false), right != nullptr);
    hpfPlacement.advance (numSamples);
    lpfPlacement.advance (numSamples);

    if (linearPhaseApplied)
        filterLinearPhase (left, right, numSamples, needRemoved);
    else
        filterChunk (left, right, numSamples, needRemoved);

    if (needRemoved)
        mixRemovedBands (right != nullptr, numSamples);

    // Saturation acts before the crossfades, so neither the removed band nor the bypassed signal
    // is saturated. The mode fade is last because a switch changes the delay of the dry signal
    // too.
    applySaturation (left, right, numSamples);
    crossfadeToRemovedBand (left, right, numSamples, needRemoved);
    crossfadeToDry (left, right, numSamples);
    fadeForModeSwitch (left, right, numSamples);
}

void FilterEngine::switchPhaseModeWhenFadedOut() noexcept
{
    // When the modes differ the ramp's target is 0, so a ramp that has stopped moving means the
    // output is silent and the path can change unheard.
    if (params.linearPhase == linearPhaseApplied || phaseModeRamp.isSmoothing())
        return;

    // Into linear phase only once its first kernel is in: until then the audio stays faded out.
    if (params.linearPhase && ! linearPhase.adoptNewestKernel())
        return;

    // The sections do not run in linear phase, so their state would be audio from before the
    // switch.
    for (auto* section : { &hpfLeft, &hpfRight, &lpfLeft, &lpfRight, &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft,
                           &lpfRemovedRight })
        section->reset();

    linearPhaseApplied = params.linearPhase;
    phaseModeRamp.setTargetValue (1.0f);

    // The output fades back in while the linear-phase path is still silent; its input fades in instead, so the
    // audio that comes out a latency later does not start with a step.
    if (linearPhaseApplied)
    {
        linearPhase.reset();
        linearPhaseEntryRamp.setCurrentAndTargetValue (0.0f);
        linearPhaseEntryRamp.setTargetValue (1.0f);
    }
}

void FilterEngine::filterLinearPhase (float* left, float* right, int numSamples, bool needRemoved) noexcept
{
    // The zero-latency filters' ramps keep moving, so a switch back starts at the current settings.
    for (auto* ramp : designRamps())
        ramp->skip (numSamples);

    // The loop ends as soon as the ramp does, leaving the remaining samples at full level. The dry
    // copy gets the same gain, as it too comes out a latency later.
    for (size_t i = 0; linearPhaseEntryRamp.isSmoothing() && i < (size_t) numSamples; ++i)
    {
        const auto g = linearPhaseEntryRamp.getNextValue();
        left[i] *= g;
        dryLeft[i] *= g;
        if (right != nullptr)
        {
            right[i] *= g;
            dryRight[i] *= g;
        }
    }

    // The dry signal becomes the input as delayed as the filtered one, for bypass and level match.
    const auto stereo      = right != nullptr;
    // With either filter placed outside plain stereo, the combined output is not enough: the
    // placement formula also needs each filter's output alone.
    const auto placedApart = stereo && ! (hpfPlacement.isPlainStereo() && lpfPlacement.isPlainStereo());
    LinearPhaseFilter::SeparateOutputs separate {};
    if (placedApart)
    {
        separate.highPass[0] = stageLeft.data();
        separate.highPass[1] = stageRight.data();
        separate.lowPass[0]  = lowPassAloneLeft.data();
        separate.lowPass[1]  = lowPassAloneRight.data();
    }

    // The removed bands come out of kernels of their own, as delayed as the output; they are mixed as in zero latency.
    if (needRemoved)
    {
        // The delta buffers carry the band below the high-pass and the highBand buffers the one
        // above the low-pass, as in filterRun, so mixRemovedBands serves both modes.
        separate.lowBand[0]  = deltaLeft.data();
        separate.lowBand[1]  = stereo ? deltaRight.data() : nullptr;
        separate.highBand[0] = highBandLeft.data();
        separate.highBand[1] = stereo ? highBandRight.data() : nullptr;
    }

    linearPhase.process (left, right, dryLeft.data(), right != nullptr ? dryRight.data() : nullptr, numSamples, separate);

    if (placedApart)
    {
        // As the filters in series place their changes: the high-pass's placed output y = x + P1 (H1 x - x);
        // the low-pass of it, H2 y = H2 x + P1 (H1 H2 x - H2 x), for the two commute; then y + P2 (H2 y - y).
        hpfPlacement.placeChange (dryLeft.data(), dryRight.data(), stageLeft.data(), stageRight.data(), 0, numSamples);
        // The calls must keep this order, as the last one reads what the first two leave. With x =
        // 1, H1 = 0, H2 = 0.5 and P1 taken as a factor of 0.5, y is 0.5 and this step gives 0.5 +
        // 0.5 * (0 - 0.5) = 0.25, which is H2 y.
        hpfPlacement.placeChange (lowPassAloneLeft.data(), lowPassAloneRight.data(), left, right, 0, numSamples);
        lpfPlacement.placeChange (stageLeft.data(), stageRight.data(), left, right, 0, numSamples);
    }
}

// Stays true after delta monitoring is turned off until its ramp has run out, so the fade back
// still has a live removed band to fade from.
bool FilterEngine::needsRemovedBands() const noexcept
{
    return deltaMonitoring || deltaRamp.isSmoothing() || deltaRamp.getCurrentValue() > silentRampValue;
}

void FilterEngine::fadeForModeSwitch (float* left, float* right, int numSamples) noexcept
{
    // Only a finished ramp at full level is skipped. One resting at 0, waiting for the first
    // kernel, still runs the loop and keeps the output silent.
    if (! phaseModeRamp.isSmoothing() && phaseModeRamp.getCurrentValue() >= 1.0f)
        return;

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto g = phaseModeRamp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}

void FilterEngine::filterChunk (float* left, float* right, int numSamples, bool needRemoved) noexcept
{
    // Consecutive sub-blocks of 32 whose design inputs do not move are filtered in one run.
    auto runStart = 0;
    DesignRampValues runValues;

    // The ramps are moved before they are read, so a sub-block uses the values at its end. For 100
    // samples the sub-blocks are 32, 32, 32 and 4; if the values after the first are A and after
    // the others B, the runs are 0 to 32 with A and 32 to 100 with B.
    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto length = juce::jmin (subBlockSize, numSamples - start);
        for (auto* ramp : designRamps())
            ramp->skip (length);

        const auto values = currentDesignRampValues();
        if (start > 0 && ! values.isSameAs (runValues))
        {
            filterRun (runValues, left, right, runStart, start - runStart, needRemoved);
            runStart = start;
        }

        runValues = values;
    }

    // The last run is still open when the loop ends, and with steady values it is the whole chunk.
    filterRun (runValues, left, right, runStart, numSamples - runStart, needRemoved);
}

void FilterEngine::filterRun (const DesignRampValues& values, float* left, float* right, int start, int length,
                              bool needRemoved) noexcept
{
    updateFilterCoeffs (values, needRemoved);

    // A mono stream has no placement.
    if (right == nullptr || (hpfPlacement.isPlainStereo() && lpfPlacement.isPlainStereo()))
    {
        auto chain = filterChain();
        chain.process (dryLeft.data(), right != nullptr ? dryRight.data() : nullptr, left, right, start, length, cascade);
    }
    else
    {
        domains.process (placed (true), placed (false), dryLeft.data(), dryRight.data(), left, right, stageLeft.data(),
                         stageRight.data(), start, length, cascade);
    }

    if (! needRemoved)
        return;

    // Both removed bands are filtered from the dry input, not one from the other's output, so each
    // is the complement of a single filter. They cover the same range as the main run and so
    // change design at the same samples.
    SectionChain lowBand, highBand;
    lowBand.add (hpfRemovedLeft, hpfRemovedRight);
    highBand.add (lpfRemovedLeft, lpfRemovedRight);

    const auto stereo = right != nullptr;
    lowBand.process (dryLeft.data(), stereo ? dryRight.data() : nullptr, deltaLeft.data(),
                     stereo ? deltaRight.data() : nullptr, start, length, cascade);
    highBand.process (dryLeft.data(), stereo ? dryRight.data() : nullptr, highBandLeft.data(),
                      stereo ? highBandRight.data() : nullptr, start, length, cascade);
}

// Testing the left section is enough here and in filterChain, because both channels share their
// enabled flag and design.
PlacementDomains::Filter FilterEngine::placed (bool highPass) noexcept
{
    if (highPass)
        return { hpfLeft, hpfRight, hpfPlacement, runsFilter (params.hpfEnabled, hpfLeft) };

    return { lpfLeft, lpfRight, lpfPlacement, runsFilter (params.lpfEnabled, lpfLeft) };
}

SectionChain FilterEngine::filterChain() noexcept
{
    SectionChain chain;
    if (runsFilter (params.hpfEnabled, hpfLeft))
        chain.add (hpfLeft, hpfRight);

    if (runsFilter (params.lpfEnabled, lpfLeft))
        chain.add (lpfLeft, lpfRight);

    return chain;
}

void FilterEngine::mixRemovedBands (bool stereo, int numSamples) noexcept
{
    if (stereo)
    {
        // Bands are placed before they are mixed, since each filter has its own placement and the
        // sum could no longer be separated.
        hpfPlacement.placeBand (deltaLeft.data(), deltaRight.data(), numSamples);
        lpfPlacement.placeBand (highBandLeft.data(), highBandRight.data(), numSamples);
    }

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto e = focusRamp.getNextValue();
        const auto g = removedGainRamp.getNextValue();
        // The mix replaces the low band in the delta buffers, where crossfadeToRemovedBand reads
        // it. At e = 0.25 it is three quarters low band and one quarter high band.
        deltaLeft[i] = (deltaLeft[i] * (1.0f - e) + highBandLeft[i] * e) * g;
        if (stereo)
            deltaRight[i] = (deltaRight[i] * (1.0f - e) + highBandRight[i] * e) * g;
    }
}

void FilterEngine::applySaturation (float* left, float* right, int numSamples) noexcept
{
    if (! saturationRamp.isSmoothing())
    {
        // At rest the ramp is at 0 or 1, so the midpoint tells the two apart.
        if (saturationRamp.getCurrentValue() > 0.5f)
            saturate (left, right, numSamples);
        else
            oversamplerStale = true; // its filters hold audio from before saturation was switched off
        return;
    }

    // The stage buffers are free again once filtering is done, so they hold the unsaturated signal
    // for the crossfade.
    std::copy (left, left + numSamples, stageLeft.data());
    if (right != nullptr)
        std::copy (right, right + numSamples, stageRight.data());

    saturate (left, right, numSamples);

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto s = saturationRamp.getNextValue();
        left[i]      = stageLeft[i] * (1.0f - s) + left[i] * s;
        if (right != nullptr)
            right[i] = stageRight[i] * (1.0f - s) + right[i] * s;
    }
}

void FilterEngine::saturate (float* left, float* right, int numSamples) noexcept
{
    if (! params.oversampling2x || ! oversampler.isPrepared())
    {
        saturateInPlace (left, numSamples);
        if (right != nullptr)
            saturateInPlace (right, numSamples);
        return;
    }

    // The stale audio is cleared only when the oversampler is next used, not in every chunk
    // without saturation.
    if (oversamplerStale)
        oversampler.reset();
    oversamplerStale = false;

    oversampler.process (left, right != nullptr ? right : left, numSamples, saturateInPlace);

    // A non-finite sample leaves the oversampler's filters non-finite for good; the last sample shows it.
    if (! std::isfinite (left[numSamples - 1]) || (right != nullptr && ! std::isfinite (right[numSamples - 1])))
        oversampler.reset();
}

void FilterEngine::crossfadeToRemovedBand (float* left, float* right, int numSamples, bool needRemoved) noexcept
{
    if (! needRemoved)
    {
        // mixRemovedBands did not run, so its two ramps are moved here along with the delta ramp.
        // Each thus advances once per chunk either way and is in the right place when delta
        // monitoring begins.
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
    // A finished ramp near 1 leaves the wet signal as it is. In bypassed linear phase the ramp
    // rests at 0 and the loop puts out the delayed input.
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
    // Bypass and a rate or frequency without meaning give unity gain, so a caller gets a flat
    // response instead of an invalid number.
    if (rate <= 0.0 || frequency <= 0.0f || p.bypass)
        return 1.0f;

    // A temporary section goes through the same updateCoefficients as the audio filters, so the
    // result follows their design. Placement and saturation are not part of it.
    auto factorFor = [frequency, rate] (bool isHighPass, float cutoff, FilterSlope slope, float curve, float resonance)
    {
        FilterSection section;
        section.prepare (rate);
        section.updateCoefficients (isHighPass, cutoff, slope, curve, resonance);
        return section.getMagnitudeAt (frequency);
    };

    const auto highPass = p.hpfEnabled ? factorFor (true, p.hpfFreq, p.hpfSlope, p.hpfCurve, p.resonance) : 1.0f;
    const auto lowPass  = p.lpfEnabled ? factorFor (false, p.lpfFreq, p.lpfSlope, p.lpfCurve, p.resonance) : 1.0f;
    // Filters in series multiply their magnitudes: 0.5 and 0.8 give 0.4, and a filter that is off
    // counts as 1.
    return highPass * lowPass;
}
} // namespace Tolvane
