#pragma once

#include <cstdint>

namespace Tolvane
{
//==============================================================================
/** The level match's K-weighting meters: two biquad stages for each of the four metered signals.

    The signals sit in four lanes (dry left, dry right, processed left, processed right); every stage value
    is stored once per lane so one stage of all signals is one 4-lane vector.

    Each stage is in direct form I, y = (((b1 x1 + b2 x2) - a2 y2) + b0 x) - a1 y1, in that order: only the last
    multiply and subtract wait on the output before, so the recursion takes half the time of the transposed
    form's add, multiply, subtract and add.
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
    alignas (16) float x1[numStages][numSignals] {}; // the stage's last two inputs
    alignas (16) float x2[numStages][numSignals] {};
    alignas (16) float y1[numStages][numSignals] {}; // and its last two outputs
    alignas (16) float y2[numStages][numSignals] {};
};

/** The sub-blocks the meters report on: 32 samples each, the last of a span possibly shorter. */
constexpr int meterSubBlockSize   = 32;
constexpr int maxMeteredSubBlocks = 16;
constexpr int maxMeteredSpan      = meterSubBlockSize * maxMeteredSubBlocks;

/** One-pole followers of a sub-block's per-sample dry power p and processed power q, run side by side, each
    from rest at the start of every sub-block (the level match adds what its own starting value decays to).

    Lanes 0, 1 and 4 follow p, lanes 2 and 3 follow q: power = power * coefficient + complement * input,
    complement being 1 - coefficient, in that order of operations for every sample. When only the first four
    lanes are wanted, the meters may leave the last four at 0.
*/
struct PowerFollowers
{
    static constexpr int numLanes = 8;

    bool followUpperLanes = true;

    alignas (32) float coefficient[numLanes] {};
    alignas (32) float complement[numLanes] {};
};

/** What the meters saw in one sub-block: the sums and the peak of its per-sample powers, and each follower's
    value at its end, run from rest. */
struct SubBlockPowers
{
    float drySum = 0.0f, processedSum = 0.0f, dryPeak = 0.0f;
    float followedFromRest[PowerFollowers::numLanes] {};
};

/** The four signals of a span; a null source is not metered (its lane's states are left alone). */
struct MeterSources
{
    const float* signal[LevelMeters::numSignals] {};
};

/** Meters a span (1..maxMeteredSpan samples) with no guard against non-finite values, then follows and sums
    its powers, one SubBlockPowers for each 32 samples. A lane squares to min (k * k, ceiling); weight scales
    the sum of the two channels' squares. Returns false, leaving the meters' states as they were, when a meter
    state ended non-finite; the span must then be metered guarded. */
bool meterUnguarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                     const PowerFollowers& followers, SubBlockPowers* powers) noexcept;

/** Meters a span guarded sample by sample: a stage fed a non-finite value outputs 0 and keeps its state;
    a stage producing one outputs 0 and restarts from rest. Follows and sums the powers as meterUnguarded;
    an unmetered signal contributes nothing and keeps its states. */
void meterGuarded (LevelMeters& meters, const MeterSources& sources, int numSamples, float weight, float ceiling,
                   const PowerFollowers& followers, SubBlockPowers* powers) noexcept;

/** Multiplies sample j (0-based) of left and, when given, right by startGain + (j + 1) * step. */
void applyGainRamp (float* left, float* right, int numSamples, float startGain, float step) noexcept;
} // namespace Tolvane
