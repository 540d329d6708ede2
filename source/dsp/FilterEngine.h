#pragma once

#include "CascadeKernels.h"
#include "FilterParams.h"
#include "FilterSection.h"
#include "HalfBandOversampler.h"
#include "LinearPhaseFilter.h"
#include "PlacementDomains.h"
#include "PlacementRamp.h"
#include "SectionChain.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** The stereo processing core: high-pass and low-pass each at its stereo placement, tanh saturation, delta
    monitoring and bypass. */
class FilterEngine
{
public:
    FilterEngine() = default;

    //==============================================================================
    /** Allocates the work buffers and the oversampler; call before audio starts. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears filter and oversampler states and starts every ramp at the last snapshot's settings. */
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

    /** The latency the linear-phase mode adds at the prepared rate, in samples (0 in the other mode). */
    int getLinearPhaseLatency() const noexcept { return linearPhase.getLatencySamples(); }

    /** Has the linear-phase filter allocated and designed in the background, when not done yet, so that a
        switch into it can complete; until then the audio stays faded out. Message thread, after prepare. */
    void startLinearPhase();

    /** True once the mode last asked for is the one heard and, in linear phase, its newest kernel is in. */
    bool isPhaseModeSettled() const noexcept;

    /** Linear magnitude of the response a snapshot describes (no ramps, no saturation). */
    static float calculateAnalyticalMagnitude (const FilterParams& params, float frequency, double sampleRate) noexcept;

    //==============================================================================
    /** The input of the last chunk processStereo filtered, or null when the last call left the audio untouched
        (then the audio is its own input). The last chunk is the whole block when it fits in maxBlockSize. */
    const float* getChunkInput (int channel) const noexcept;

private:
    using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** The inputs one design depends on; the same inputs give the same coefficients. */
    struct DesignInputs
    {
        float frequency = 0.0f, curve = 0.0f, resonance = 0.0f;
        int slope = -1;

        bool isSameAs (const DesignInputs& other) const noexcept;
    };

    /** The smoothed design inputs of one sub-block. */
    struct DesignRampValues
    {
        float hpfFrequency = 0.0f, lpfFrequency = 0.0f, resonance = 0.0f, hpfCurve = 0.0f, lpfCurve = 0.0f;

        bool isSameAs (const DesignRampValues& other) const noexcept;
    };

    void applyPendingRequests() noexcept;
    void jumpAllRamps() noexcept;
    /** Points every ramp the snapshot drives at its setting; with jump, each ramp is there at once. */
    void setRampTargets (bool jump) noexcept;
    /** The ramps the filter designs follow. */
    std::array<LinearRamp*, 5> designRamps() noexcept;
    DesignRampValues currentDesignRampValues() const noexcept;
    void updateFilterCoeffs (const DesignRampValues& values, bool includeRemovedBands) noexcept;
    void processStereoChunk (float* left, float* right, int numSamples) noexcept;
    void filterChunk (float* left, float* right, int numSamples, bool needRemoved) noexcept;
    void filterRun (const DesignRampValues& values, float* left, float* right, int start, int length,
                    bool needRemoved) noexcept;
    PlacementDomains::Filter placed (bool highPass) noexcept;
    void mixRemovedBands (bool stereo, int numSamples) noexcept;
    void applySaturation (float* left, float* right, int numSamples) noexcept;
    void saturate (float* left, float* right, int numSamples) noexcept;
    void crossfadeToRemovedBand (float* left, float* right, int numSamples, bool needRemoved) noexcept;
    void crossfadeToDry (float* left, float* right, int numSamples) noexcept;
    void switchPhaseModeWhenFadedOut() noexcept;
    void filterLinearPhase (float* left, float* right, int numSamples, bool needRemoved) noexcept;
    void fadeForModeSwitch (float* left, float* right, int numSamples) noexcept;

    /** True while delta monitoring is on or still fading: the removed bands are computed. */
    bool needsRemovedBands() const noexcept;
    SectionChain filterChain() noexcept;

    static constexpr int noFocusRequest = -1;

    double sampleRate = 44100.0;
    int maxBlockSize  = 16384;
    FilterParams params;

    FilterSection hpfLeft, hpfRight, lpfLeft, lpfRight;
    FilterSection hpfRemovedLeft, hpfRemovedRight, lpfRemovedLeft, lpfRemovedRight;

    LinearRamp hpfFreqRamp, lpfFreqRamp, resonanceRamp, hpfCurveRamp, lpfCurveRamp;
    LinearRamp wetRamp, deltaRamp, focusRamp, removedGainRamp, saturationRamp, phaseModeRamp, linearPhaseEntryRamp;
    PlacementRamp hpfPlacement, lpfPlacement;
    PlacementDomains domains;

    // The mode switch: the audio fades out, the mode changes in silence and fades back in.
    LinearPhaseFilter linearPhase;
    bool linearPhaseApplied = false;

    bool deltaMonitoring = false;
    std::vector<float> dryLeft, dryRight, deltaLeft, deltaRight, highBandLeft, highBandRight;
    // The high-pass's placed output, then the unsaturated signal; also the mid and side of the placement
    // domains and linear phase's high-pass alone.
    std::vector<float> stageLeft, stageRight;
    std::vector<float> lowPassAloneLeft, lowPassAloneRight; // linear phase's low-pass alone, for placement
    HalfBandOversampler oversampler;
    bool oversamplerStale = false;

    // Requests from other threads, applied at the start of the next processStereo.
    std::atomic<bool> deltaRequested { false };
    std::atomic<int> focusRequest { noFocusRequest };

    // What each pair of sections was last designed from, so an unchanged design is skipped.
    DesignInputs hpfDesign, lpfDesign, hpfRemovedDesign, lpfRemovedDesign;

    bool chunkInputKept = false;
    StereoCascade cascade;
};
} // namespace Tolvane
