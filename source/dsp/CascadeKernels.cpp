// The cascade and saturation kernels, written once over Highway's portable vectors and compiled for every
// target Highway offers; the run-time dispatch picks the best one the processor supports. Every lane performs
// the sequential arithmetic of FilterSection::processSample and saturate() (separate multiplies and adds, and
// this file is compiled without contraction), so every target gives the same bits; only the cascade, on targets
// with a fused multiply-add, fuses its recursion's (within the bound cascadeFusesMultiplyAdd() states).

// Sizeless vector types cannot live in the arrays these kernels keep their states in.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/CascadeKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/CascadeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace Tolvane
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** Whether a run left every stage state finite; the engine redoes a run that did not with the plain code. */
bool statesAreFinite (const StereoCascade& cascade, int numStages)
{
    auto finite = true;
    for (int k = 0; k < numStages; ++k)
        for (int lane = 0; lane < 2; ++lane)
            finite = finite && std::isfinite (cascade.z1[k][lane]) && std::isfinite (cascade.z2[k][lane]);

    return finite;
}

#if HWY_TARGET == HWY_SCALAR
/** Stages first to end - 1 of one channel, the plain recursion. */
void runStages (StereoCascade& c, int channel, int first, int end, const float* input, float* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        auto sample = input[i];
        for (int k = first; k < end; ++k)
        {
            const auto x     = (double) sample;
            const auto y     = c.b0[k][channel] * x + c.z1[k][channel];
            const auto z1    = c.b1[k][channel] * x - c.a1[k][channel] * y + c.z2[k][channel];
            const auto z2    = c.b2[k][channel] * x - c.a2[k][channel] * y;
            c.z1[k][channel] = std::abs (z1) < 1e-25 ? 0.0 : z1;
            c.z2[k][channel] = std::abs (z2) < 1e-25 ? 0.0 : z2;
            sample           = (float) y;
        }
        output[i] = sample;
    }
}

// One double per vector cannot hold a stage of both channels: the plain recursion, channel by channel, and
// across a mix the stages before it for both channels first.
bool ProcessCascadeImpl (StereoCascade& c, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int numSamples)
{
    const float* inputs[2] = { inLeft, inRight };
    float* outputs[2]      = { outLeft, outRight };
    const auto mix         = c.mixStage > 0 && c.mixStage < c.numStages ? c.mixStage : 0;

    if (mix > 0)
    {
        for (int channel = 0; channel < 2; ++channel)
            runStages (c, channel, 0, mix, inputs[channel], outputs[channel], numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto left = (double) outLeft[i], right = (double) outRight[i];
            outLeft[i]  = (float) (c.mixSelf[mix][0] * left + c.mixOther[mix][0] * right);
            outRight[i] = (float) (c.mixSelf[mix][1] * right + c.mixOther[mix][1] * left);
        }
    }

    auto finite = true;
    for (int channel = 0; channel < 2; ++channel)
    {
        runStages (c, channel, mix, c.numStages, mix > 0 ? outputs[channel] : inputs[channel], outputs[channel],
                   numSamples);
        for (int k = 0; k < c.numStages; ++k)
            finite = finite && std::isfinite (c.z1[k][channel]) && std::isfinite (c.z2[k][channel]);
    }

    return finite;
}
#else
// Targets with a fused multiply-add run the recursion with it, y = fma (b0, x, z1) and the two states below:
// five operations a stage instead of nine, which Brickwall's 32 stages measured 10 % faster for. That rounds
// differently from the plain arithmetic; everywhere else the kernel gives the plain bits.
#define PELMARA_CASCADE_FMA HWY_NATIVE_FMA

using DoubleTag = hn::ScalableTag<double>;
using FloatTag  = hn::Rebind<float, DoubleTag>;
using Doubles   = hn::Vec<DoubleTag>;

constexpr int numLanes        = (int) hn::MaxLanes (DoubleTag());
constexpr int stagesPerVector = numLanes / 2;
// Two vectors a group on 256 and 512 bits (four and eight stages), four on 128: the states stay in registers, and
// wider groups measured slower (each step then waits on more conversions and permutations; on AVX2 eight stages
// a group spill too, four measured 18 % faster at Brickwall).
constexpr int maxVectorsPerGroup = stagesPerVector >= 2 ? 2 : 4;
constexpr int stagesPerGroup     = maxVectorsPerGroup * stagesPerVector;

// Stage k works on sample n - offset * k. With an offset above 1 a stage's input was rounded and moved into place
// steps before it is needed, so the round trip to float stays off the recursion's path; that keeps that many
// steps of outputs live, which the register file must hold for a whole group. On AVX2 and AVX-512 the round
// trip and the permutation take longer than two steps of the recursion: an offset of 3 measured 10 % faster at
// Brickwall than 2 on AVX-512 (4 no faster).
#if HWY_ARCH_X86 && HWY_TARGET > HWY_AVX2
constexpr int wavefrontOffset = 1;
#elif HWY_ARCH_X86
constexpr int wavefrontOffset = 3;
#else
constexpr int wavefrontOffset = 2;
#endif
constexpr int tileSize        = 512;
constexpr int tileDoubles     = 2 * tileSize + numLanes; // room for a whole vector stored at the last pair

// Whether a group's full steps may first run without the tiny-state test, only noting the smallest state they
// used, and run again with the test when that was tiny: the notes take one register a vector, which only a
// 32-register file has to spare.
#if HWY_ARCH_X86 && HWY_TARGET > HWY_AVX3
constexpr bool testLazily  = false;
#else
constexpr bool testLazily     = true;
#endif
constexpr double tinyState = 1e-25;

/** Keeps each value unless its magnitude is below 1e-25 (NaN is kept, as the scalar `abs (z) < 1e-25` is). */
HWY_INLINE Doubles flushTiny (DoubleTag d, Doubles z)
{
    return hn::IfThenZeroElse (hn::Lt (hn::Abs (z), hn::Set (d, 1e-25)), z);
}

/** The running values of a group of consecutive stages: lanes 2s and 2s + 1 of vector j are the left and right
    channel of stage j * stagesPerVector + s. Kept in local variables so that they stay in registers. */
template <int numVectors>
struct GroupState
{
    GroupState() {} // user-provided, so it is compiled for the target like everything else here

    Doubles z1[numVectors], z2[numVectors];
    Doubles rounded[wavefrontOffset][numVectors]; // outputs of the steps before, newest first, rotated up a stage
    Doubles last;                                 // the rounded outputs of the group's last vector
    Doubles smallest[numVectors];                 // the smallest magnitude of a state untested steps used
    hn::Mask<DoubleTag> liveLanes[numVectors];    // lanes that are neither padding nor idle
    int mixVector = -1;                           // the vector holding the stage whose input is mixed
};

using Indices = decltype (hn::SetTableIndices (DoubleTag(), (const std::int64_t*) nullptr));

/** One step of the wavefront: stage k takes the output its predecessor rounded wavefrontOffset steps ago. The
    states are kept unflushed and flushed where they are used: a state below 1e-25 only occurs as a signal dies
    away, so one test beside the adds sends those steps down a branch that flushes, and the flush stays off the
    recursion's path. Untested, a step only notes its states' smallest magnitude instead; the steps are then
    exactly the tested ones as long as that stays above 1e-25. When partial, only the stages whose sample
    (step - delay) lies inside the run move. */
template <bool partial, bool untested, int numVectors>
HWY_INLINE void wavefrontStep (GroupState<numVectors>& g, const StereoCascade& cascade, int first, const double* delays,
                               Indices rotateUp, const double* inputPair, int step, int numSamples)
{
    const DoubleTag d;
    const FloatTag df;
    const auto bottomPair = hn::FirstN (d, 2);
    const auto tiny       = hn::Set (d, tinyState);
    const auto input      = hn::LoadU (d, inputPair);
    auto& inputs          = g.rounded[wavefrontOffset - 1];

    Doubles rounded[numVectors];
    for (int j = 0; j < numVectors; ++j)
    {
        // The coefficients are read from memory: only the states and outputs stay in registers.
        const auto k = first + j * stagesPerVector;
        auto x       = hn::IfThenElse (bottomPair, j == 0 ? input : inputs[j - 1], inputs[j]);
        if (j == g.mixVector)
        {
            // Both products are exact and the sum is rounded once; only the mixed stage's pair has a mixOther.
            const auto other = hn::LoadU (d, cascade.mixOther[k]);
            const auto mixed = hn::Add (hn::Mul (x, hn::LoadU (d, cascade.mixSelf[k])),
                                        hn::Mul (hn::Reverse2 (d, x), other));
            x = hn::IfThenElse (hn::Ne (other, hn::Zero (d)), hn::PromoteTo (d, hn::DemoteTo (df, mixed)), x);
        }
        const auto b0 = hn::LoadU (d, cascade.b0[k]);
#if PELMARA_CASCADE_FMA
        auto y        = hn::MulAdd (b0, x, g.z1[j]);
#else
        const auto b0x = hn::Mul (b0, x);
        auto y         = hn::Add (b0x, g.z1[j]);
#endif
        auto z2       = g.z2[j];
        if constexpr (untested)
        {
            // (A NaN state is never tiny; its run is redone by the plain code anyway.)
            g.smallest[j] = hn::Min (hn::Min (hn::Abs (g.z1[j]), hn::Abs (z2)), g.smallest[j]);
        }
        else
        {
            const auto z1Tiny = hn::Lt (hn::Abs (g.z1[j]), tiny);
            const auto z2Tiny = hn::Lt (hn::Abs (z2), tiny);
            // (Padding and idle stages sit at rest, so their lanes are left out of the test.)
            const auto anyTiny = hn::And (hn::Or (z1Tiny, z2Tiny), g.liveLanes[j]);
            if (HWY_UNLIKELY (! hn::AllFalse (d, anyTiny)))
            {
#if PELMARA_CASCADE_FMA
                y  = hn::IfThenElse (z1Tiny, hn::MulAdd (b0, x, hn::Zero (d)), y);
#else
                y = hn::IfThenElse (z1Tiny, hn::Add (b0x, hn::Zero (d)), y); // b0 x + 0 is not b0 x when that is -0
#endif
                z2 = hn::IfThenZeroElse (z2Tiny, z2);
            }
        }

#if PELMARA_CASCADE_FMA
        // z1 = fma (-a1, y, fma (b1, x, z2)), z2 = fma (-a2, y, b2 x)
        const auto newZ1 = hn::NegMulAdd (hn::LoadU (d, cascade.a1[k]), y,
                                          hn::MulAdd (hn::LoadU (d, cascade.b1[k]), x, z2));
        const auto newZ2 = hn::NegMulAdd (hn::LoadU (d, cascade.a2[k]), y, hn::Mul (hn::LoadU (d, cascade.b2[k]), x));
#else
        const auto newZ1 = hn::Add (hn::Sub (hn::Mul (hn::LoadU (d, cascade.b1[k]), x),
                                                 hn::Mul (hn::LoadU (d, cascade.a1[k]), y)),
                                        z2);
        const auto newZ2 = hn::Sub (hn::Mul (hn::LoadU (d, cascade.b2[k]), x), hn::Mul (hn::LoadU (d, cascade.a2[k]), y));
#endif

        if constexpr (partial)
        {
            const auto now    = hn::Set (d, (double) step);
            const auto delay  = hn::LoadU (d, delays + j * numLanes);
            const auto inside = hn::And (hn::Le (delay, now),
                                         hn::Gt (delay, hn::Sub (now, hn::Set (d, (double) numSamples))));
            g.z1[j]           = hn::IfThenElse (inside, newZ1, g.z1[j]);
            g.z2[j]           = hn::IfThenElse (inside, newZ2, g.z2[j]);
        }
        else
        {
            g.z1[j] = newZ1;
            g.z2[j] = newZ2;
        }

        rounded[j] = hn::PromoteTo (d, hn::DemoteTo (df, y));
    }

    for (int j = 0; j < numVectors; ++j)
    {
        for (int h = wavefrontOffset - 1; h > 0; --h)
            g.rounded[h][j] = g.rounded[h - 1][j];
        g.rounded[0][j] = hn::TableLookupLanes (rounded[j], rotateUp);
    }

    g.last = rounded[numVectors - 1]; // the last stage is always in the last vector
}

/** Runs a group of stages as one wavefront over a tile of n interleaved (left, right) pairs, from input to
    output (which must not overlap). Untested, returns false without storing the states when a full step used
    a tiny state (the group must then run tested). */
template <bool untested, int numVectors>
bool runGroup (StereoCascade& cascade, int first, int numStages, const double* input, double* output, int numSamples)
{
    const DoubleTag d;
    std::int64_t rotation[numLanes], extraction[numLanes];
    const auto lastInVector = 2 * ((numStages - 1) % stagesPerVector);
    for (int i = 0; i < numLanes; ++i)
    {
        rotation[i]   = (i + numLanes - 2) % numLanes; // lane i takes the stage below it
        extraction[i] = (i + lastInVector) % numLanes; // the last stage's pair comes down to lanes 0 and 1
    }
    const auto rotateUp    = hn::SetTableIndices (d, rotation);
    const auto extractLast = hn::SetTableIndices (d, extraction);

    // Each lane's wavefront delay; a padding stage is never inside the run, so its state never moves.
    HWY_ALIGN double delays[numVectors * numLanes];
    HWY_ALIGN double live[numVectors * numLanes];
    GroupState<numVectors> g;
    for (int j = 0; j < numVectors; ++j)
    {
        const auto k = first + j * stagesPerVector;
        g.z1[j]      = hn::LoadU (d, cascade.z1[k]);
        g.z2[j]      = hn::LoadU (d, cascade.z2[k]);
        for (int h = 0; h < wavefrontOffset; ++h)
            g.rounded[h][j] = hn::Zero (d);
        g.smallest[j] = hn::Set (d, 1.0);

        for (int i = 0; i < numLanes; ++i)
        {
            const auto stage         = j * stagesPerVector + i / 2;
            delays[j * numLanes + i] = stage < numStages ? (double) (wavefrontOffset * stage) : 1.0e9;
            live[j * numLanes + i]   = stage < numStages && cascade.idle[first + stage][i % 2] == 0.0 ? 1.0 : 0.0;
        }
        g.liveLanes[j] = hn::Gt (hn::Load (d, live + j * numLanes), hn::Zero (d));
    }
    g.last = hn::Zero (d);
    if (cascade.mixStage >= first && cascade.mixStage < first + numStages)
        g.mixVector = (cascade.mixStage - first) / stagesPerVector;

    const auto fill     = wavefrontOffset * (numStages - 1);
    const auto numSteps = numSamples + fill;

    for (int step = 0; step < numSteps;)
    {
        if (step >= fill && step < numSamples)
        {
            for (; step < numSamples; ++step)
            {
                wavefrontStep<false, untested> (g, cascade, first, delays, rotateUp, input + 2 * step, step, numSamples);
                hn::StoreU (hn::TableLookupLanes (g.last, extractLast), d, output + 2 * (step - fill));
            }
        }
        else
        {
            wavefrontStep<true, false> (g, cascade, first, delays, rotateUp,
                                        input + 2 * std::min (step, numSamples - 1), step, numSamples);
            if (step >= fill)
                hn::StoreU (hn::TableLookupLanes (g.last, extractLast), d, output + 2 * (step - fill));
            ++step;
        }
    }

    if constexpr (untested)
    {
        auto metTiny = hn::FirstN (d, 0);
        for (int j = 0; j < numVectors; ++j)
            metTiny = hn::Or (metTiny, hn::And (hn::Lt (g.smallest[j], hn::Set (d, tinyState)), g.liveLanes[j]));
        if (! hn::AllFalse (d, metTiny))
            return false;
    }

    for (int j = 0; j < numVectors; ++j)
    {
        const auto k = first + j * stagesPerVector;
        hn::StoreU (flushTiny (d, g.z1[j]), d, cascade.z1[k]);
        hn::StoreU (flushTiny (d, g.z2[j]), d, cascade.z2[k]);
    }
    return true;
}

/** Whether a state of the stages is tiny already, so that an untested run would only have to run again. */
bool startsTiny (const StereoCascade& cascade, int first, int numStages)
{
    for (int k = first; k < first + numStages; ++k)
        for (int lane = 0; lane < 2; ++lane)
            if (cascade.idle[k][lane] == 0.0
                && (std::abs (cascade.z1[k][lane]) < tinyState || std::abs (cascade.z2[k][lane]) < tinyState))
                return true;

    return false;
}

/** Runs a group of 1..stagesPerGroup stages, untested where that pays and is safe. */
template <int numVectors>
void runGroupOf (StereoCascade& cascade, int first, int numStages, const double* input, double* output, int numSamples)
{
    if (testLazily && ! startsTiny (cascade, first, numStages)
        && runGroup<true, numVectors> (cascade, first, numStages, input, output, numSamples))
        return;

    runGroup<false, numVectors> (cascade, first, numStages, input, output, numSamples);
}

bool ProcessCascadeImpl (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                         float* outRight, int numSamples)
{
    const auto numStages = cascade.numStages;

    // The stages that fill the last vector: identity with fresh state; their output is never read.
    for (int pad = numStages; pad < numStages + stagesPerVector - 1 && pad < StereoCascade::capacity; ++pad)
        for (int lane = 0; lane < 2; ++lane)
        {
            cascade.b0[pad][lane] = 1.0;
            cascade.b1[pad][lane] = cascade.b2[pad][lane] = cascade.a1[pad][lane] = cascade.a2[pad][lane] = 0.0;
            cascade.z1[pad][lane] = cascade.z2[pad][lane] = 0.0;
        }

    HWY_ALIGN double tiles[2][tileDoubles];

    for (int tileStart = 0; tileStart < numSamples; tileStart += tileSize)
    {
        const auto length = std::min (numSamples - tileStart, tileSize);
        auto* source      = tiles[0];
        auto* target      = tiles[1];

        for (int i = 0; i < length; ++i)
        {
            source[2 * i]     = (double) inLeft[tileStart + i];
            source[2 * i + 1] = (double) inRight[tileStart + i];
        }

        for (int firstStage = 0; firstStage < numStages; firstStage += stagesPerGroup)
        {
            const auto groupStages = std::min (numStages - firstStage, stagesPerGroup);
            switch ((groupStages + stagesPerVector - 1) / stagesPerVector)
            {
                case 1: runGroupOf<1> (cascade, firstStage, groupStages, source, target, length); break;
                case 2: runGroupOf<2> (cascade, firstStage, groupStages, source, target, length); break;
                case 3: runGroupOf<3> (cascade, firstStage, groupStages, source, target, length); break;
                default: runGroupOf<4> (cascade, firstStage, groupStages, source, target, length); break;
            }
            std::swap (source, target);
        }

        for (int i = 0; i < length; ++i)
        {
            outLeft[tileStart + i]  = (float) source[2 * i];
            outRight[tileStart + i] = (float) source[2 * i + 1];
        }
    }

    return statesAreFinite (cascade, numStages);
}
#endif

bool CascadeFusesMultiplyAddImpl()
{
#if HWY_TARGET == HWY_SCALAR
    return false;
#else
    return PELMARA_CASCADE_FMA != 0;
#endif
}

//==============================================================================
/** tanh of each lane, the operations of saturate() in the same order (both branches, then a choice). */
template <class D>
HWY_INLINE hn::Vec<D> saturateFloats (D d, hn::Vec<D> x)
{
    namespace C = SaturationConstants;
    const hn::RebindToSigned<D> di;
    const hn::RebindToUnsigned<D> du;

    const auto a = hn::Abs (x);

    const auto u     = hn::Mul (a, a);
    auto q           = hn::Set (d, C::p6);
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p5));
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p4));
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p3));
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p2));
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p1));
    q                = hn::Add (hn::Mul (q, u), hn::Set (d, C::p0));
    const auto small = hn::Add (a, hn::Mul (hn::Mul (a, u), q));

    // Most audio stays below the polynomial's limit: then the other branch is not needed at all.
    const auto signMask     = hn::BitCast (d, hn::Set (du, 0x80000000u));
    const auto inPolynomial = hn::Lt (a, hn::Set (d, C::polynomialLimit));
    if (hn::AllTrue (d, inPolynomial))
        return hn::Or (small, hn::And (x, signMask));

    const auto rounding = hn::Set (d, C::rounding);
    const auto y        = hn::Mul (hn::Min (a, hn::Set (d, C::limit)), hn::Set (d, 2.0f));
    const auto shifted  = hn::Add (hn::Mul (y, hn::Set (d, C::invLn2)), rounding);
    const auto k        = hn::Sub (shifted, rounding);
    const auto r = hn::Sub (hn::Sub (y, hn::Mul (k, hn::Set (d, C::ln2High))), hn::Mul (k, hn::Set (d, C::ln2Low)));
    auto p       = hn::Set (d, C::c8);
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c7));
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c6));
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c5));
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c4));
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c3));
    p            = hn::Add (hn::Mul (p, r), hn::Set (d, C::c2));
    p            = hn::Add (r, hn::Mul (hn::Mul (r, r), p));

    const auto exponent = hn::Sub (hn::BitCast (di, shifted), hn::BitCast (di, rounding));
    const auto scale    = hn::BitCast (d, hn::ShiftLeft<23> (hn::Add (exponent, hn::Set (di, 127))));
    const auto one      = hn::Set (d, 1.0f);
    const auto two      = hn::Set (d, 2.0f);
    const auto head     = hn::Add (scale, one);
    const auto tail     = hn::Mul (scale, p);
    const auto den      = hn::Add (head, tail);
    const auto lost     = hn::Add (hn::Sub (head, den), tail);

    const auto splitMask = hn::BitCast (d, hn::Set (du, C::splitMask));
    const auto s         = hn::Div (two, den);
    const auto sHigh     = hn::And (s, splitMask);
    const auto sLow      = hn::Sub (s, sHigh);
    const auto denHigh   = hn::And (den, splitMask);
    const auto denLow    = hn::Sub (den, denHigh);
    const auto remainder = hn::Sub (hn::Sub (hn::Sub (hn::Sub (two, hn::Mul (sHigh, denHigh)), hn::Mul (sHigh, denLow)),
                                             hn::Mul (sLow, denHigh)),
                                    hn::Mul (sLow, denLow));
    const auto correction = hn::Mul (hn::Sub (remainder, hn::Mul (s, lost)), hn::Mul (s, hn::Set (d, 0.5f)));
    const auto high       = hn::Sub (one, s);
    const auto low        = hn::Sub (hn::Sub (one, high), s);
    const auto large      = hn::Add (high, hn::Sub (low, correction));

    const auto t = hn::IfThenElse (inPolynomial, small, large);
    return hn::IfThenElse (hn::IsNaN (x), x, hn::Or (t, hn::And (x, signMask)));
}

void SaturateInPlaceImpl (float* samples, int numSamples)
{
    const hn::ScalableTag<float> d;
    const auto n = (int) hn::Lanes (d);

    auto saturateAt = [&] (float* s) { hn::StoreU (saturateFloats (d, hn::LoadU (d, s)), d, s); };

    int i = 0;
    for (; i + n <= numSamples; i += n)
        saturateAt (samples + i);

    // The tail goes through the same arithmetic, one padded vector.
    if (i < numSamples)
    {
        HWY_ALIGN float tail[hn::MaxLanes (d)] {};
        std::copy (samples + i, samples + numSamples, tail);
        saturateAt (tail);
        std::copy (tail, tail + (numSamples - i), samples + i);
    }
}
} // namespace HWY_NAMESPACE
} // namespace Tolvane
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tolvane
{
HWY_EXPORT (ProcessCascadeImpl);
HWY_EXPORT (CascadeFusesMultiplyAddImpl);
HWY_EXPORT (SaturateInPlaceImpl);

bool processCascade (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int numSamples) noexcept
{
    return HWY_DYNAMIC_DISPATCH (ProcessCascadeImpl) (cascade, inLeft, inRight, outLeft, outRight, numSamples);
}

bool cascadeFusesMultiplyAdd() noexcept
{
    return HWY_DYNAMIC_DISPATCH (CascadeFusesMultiplyAddImpl)();
}

void saturateInPlace (float* samples, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (SaturateInPlaceImpl) (samples, numSamples);
}
} // namespace Tolvane
#endif
