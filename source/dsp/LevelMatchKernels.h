#pragma once

#include <cstdint>

namespace Tolvane
{
//==============================================================================
/** The level match's K-weighting meters: two biquad stages for each of the four metered signals.

    The signals sit in four lanes (dry left, dry right, processed left, processed right); every stage value
    is stored once per lane so one stage of all signals is one 4-lane vector.
*/
struct LevelMeters
{
    static constexpr int numSignals = 4;
    static constexpr int numStages  = 2; // the high shelf, then the high-pass

    alignas (16) float b0[numStages][numSignals] {};
    alignas (16) float b1[numStages][numSignals] {};
    alignas (16) float b2[numStages][numSignals] {};
    alignas (16) float a1[numStages][numSignals] {};
    alignas (16) float a2[numStages][numSignals] {};
    alignas (16) float z1[numStages][numSignals] {};
    alignas (16) float z2[numStages][numSignals] {};
};

/** One-pole followers of a sub-block's per-sample dry power p and processed power q, run side by side.

    Lanes 0, 1, 4 and 5 follow p, lanes 2, 3, 6 and 7 follow q: power = power * coefficient + complement * input,
    complement being 1 - coefficient, in that order of operations for every sample. When only the first four
    lanes are wanted, the meters may leave the last four as they are.
*/
struct PowerFollowers
{
    static constexpr int numLanes = 8;

    bool followUpperLanes = true;

    alignas (32) float coefficient[numLanes] {};
    alignas (32) float complement[numLanes] {};
    alignas (32) float power[numLanes] {};
};

/** The sums and the peak of one sub-block's per-sample powers. */
struct SubBlockPowers
{
    float drySum = 0.0f, processedSum = 0.0f, dryPeak = 0.0f;
};

/** The four signals of one sub-block; a null source is not metered (its lane's states are left alone). */
struct MeterSources
{
    const float* signal[LevelMeters::numSignals] {};
};

/** Meters a sub-block (1..32 samples) with no guard against non-finite values, then follows and sums its
    powers. A lane squares to min (k * k, ceiling); weight scales the sum of the two channels' squares.
    Returns false, changing nothing, when a meter state ended non-finite. */
bool meterUnguarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                     PowerFollowers& followers, SubBlockPowers& powers) noexcept;

/** Meters a sub-block guarded sample by sample: a stage fed a non-finite value outputs 0 and keeps its state;
    a stage producing one outputs 0 and restarts from rest. Follows and sums the powers as meterUnguarded;
    an unmetered signal contributes nothing and keeps its states. */
void meterGuarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                   PowerFollowers& followers, SubBlockPowers& powers) noexcept;

/** Multiplies sample j (0-based) of left and, when given, right by startGain + (j + 1) * step. */
void applyGainRamp (float* left, float* right, int numSamples, float startGain, float step) noexcept;
} // namespace Tolvane
