#pragma once

#include <cstdint>
#include <cstring>

namespace Tolvane
{
//==============================================================================
/** A chain of biquad stages for both channels, laid out for the vector kernels.

    Every value of a stage is stored twice, left then right, so one stage of both channels is two
    lanes and a vector of 2n doubles holds n consecutive stages. The kernel runs the stages as a
    wavefront: stage k works on sample n - offset k while stage 0 works on sample n (the offset, 1 to 3,
    chosen per instruction set), so all stages of one step are independent and each stage's input was
    rounded steps earlier. Each lane performs the sequential arithmetic: bit for bit, or within the bound
    stated at cascadeFusesMultiplyAdd where the multiply-adds are fused.
*/
struct StereoCascade
{
    static constexpr int maxStages = 32;            // a high-pass and a low-pass of 16 stages each
    static constexpr int capacity  = maxStages + 8; // room to pad the last vector of the widest target

    int numStages = 0;

    alignas (64) double b0[capacity][2] {};
    alignas (64) double b1[capacity][2] {};
    alignas (64) double b2[capacity][2] {};
    alignas (64) double a1[capacity][2] {};
    alignas (64) double a2[capacity][2] {};
    alignas (64) double z1[capacity][2] {};
    alignas (64) double z2[capacity][2] {};

    // 1 where a lane is an identity stage at rest (a channel its filter leaves alone): its states stay zero,
    // which the tiny-state test must not mistake for a signal dying away.
    alignas (64) double idle[capacity][2] {};

    // Where a chain crosses from one stereo domain to another (mid/side to left/right or back): the input of
    // stage mixStage is, in each lane, mixSelf times that lane plus mixOther times the other lane of its pair,
    // rounded to float, as the float decode or encode between two chains would give. -1 for none.
    int mixStage = -1;
    alignas (64) double mixSelf[capacity][2] {};
    alignas (64) double mixOther[capacity][2] {};
};

/** Runs n samples of both channels through the cascade (at least one stage) on the best vector target of this
    processor. Output may alias input. Returns false when a state turned non-finite; the cascade's states are
    then unusable. */
bool processCascade (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int numSamples) noexcept;

/** Whether the cascade runs on a target that fuses its multiplies and adds (AVX2, AVX-512, arm64's NEON). Its
    output then differs from the plain per-sample arithmetic by rounding alone: every sample within 2^-20
    (-120 dB) of full scale, or of the input's peak when that is louder (about one float step at full scale was
    the most measured). On every other target it is the plain arithmetic's, bit for bit. */
bool cascadeFusesMultiplyAdd() noexcept;

/** Replaces every sample by its hyperbolic tangent, exactly as saturate() does. */
void saturateInPlace (float* samples, int numSamples) noexcept;

//==============================================================================
namespace SaturationConstants
{
// Below this tanh is an odd polynomial; above it, 1 - 2 / (e^2|x| + 1).
constexpr float polynomialLimit = 0.75f;
// tanh of anything beyond this rounds to +-1 in float.
constexpr float limit = 9.5f;
// tanh (x) = x + x^3 (p0 + p1 x^2 + ... + p6 x^12) on |x| < 0.75, fitted for relative error.
constexpr float p0       = -3.333333204e-01f;
constexpr float p1       = 1.333327531e-01f;
constexpr float p2       = -5.395929877e-02f;
constexpr float p3       = 2.180294368e-02f;
constexpr float p4       = -8.593003511e-03f;
constexpr float p5       = 2.965029603e-03f;
constexpr float p6       = -6.304507487e-04f;
constexpr float invLn2   = 1.44269502163f;
constexpr float ln2High  = 0.693145751953125f; // 15 significant bits: k * ln2High and y - k * ln2High are exact
constexpr float ln2Low   = 1.428606765330187045e-06f;
constexpr float rounding = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
// 1/n! for n = 2 to 8: expm1 (r) = r + r^2 (c2 + c3 r + ... + c8 r^6) on |r| <= ln2 / 2.
constexpr float c8                = 1.0f / 40320.0f;
constexpr float c7                = 1.0f / 5040.0f;
constexpr float c6                = 1.0f / 720.0f;
constexpr float c5                = 1.0f / 120.0f;
constexpr float c4                = 1.0f / 24.0f;
constexpr float c3                = 1.0f / 6.0f;
constexpr float c2                = 0.5f;
constexpr std::uint32_t splitMask = 0xfffff000u; // keeps 12 significant bits, so products of two halves are exact
} // namespace SaturationConstants

namespace SaturationDetail
{
inline float fromBits (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

inline std::uint32_t toBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace SaturationDetail

/** tanh in float, within one ulp over the whole float range (0.87 at most, checked over every float).

    Near zero an odd polynomial. Elsewhere 1 - s with s = 2 / (e^2|x| + 1): e^2|x| = 2^k (1 + expm1 (r)), the
    denominator is summed with its rounding error kept, and the division's rounding error is recovered from
    12-bit halves (exact products without a fused multiply-add), so s is nearly exact before the one rounding of
    the result. Only float multiplies, adds and one division, and the vector kernels perform the same operations
    in the same order, so every target agrees bit for bit. */
inline float saturate (float input) noexcept
{
    namespace C = SaturationConstants;
    using namespace SaturationDetail;

    if (input != input)
        return input;

    const auto inputBits = toBits (input);
    const auto a         = fromBits (inputBits & 0x7fffffffu);

    float t;
    if (a < C::polynomialLimit)
    {
        const auto u = a * a;
        const auto q = ((((((C::p6 * u + C::p5) * u + C::p4) * u + C::p3) * u + C::p2) * u + C::p1) * u + C::p0);
        t            = a + (a * u) * q;
    }
    else
    {
        const auto y       = (a < C::limit ? a : C::limit) * 2.0f;
        const auto shifted = y * C::invLn2 + C::rounding;
        const auto k       = shifted - C::rounding;
        const auto r       = (y - k * C::ln2High) - k * C::ln2Low;
        auto p             = ((((((C::c8 * r + C::c7) * r + C::c6) * r + C::c5) * r + C::c4) * r + C::c3) * r + C::c2);
        p                  = r + (r * r) * p; // expm1 (r)

        const auto scale = fromBits (
            (std::uint32_t) (((std::int32_t) toBits (shifted) - (std::int32_t) toBits (C::rounding)) + 127) << 23);
        const auto head = scale + 1.0f;
        const auto tail = scale * p;
        const auto den  = head + tail;
        const auto lost = (head - den) + tail; // den + lost is the denominator, exactly

        const auto s       = 2.0f / den;
        const auto sHigh   = fromBits (toBits (s) & C::splitMask);
        const auto sLow    = s - sHigh;
        const auto denHigh = fromBits (toBits (den) & C::splitMask);
        const auto denLow  = den - denHigh;
        const auto remainder = (((2.0f - sHigh * denHigh) - sHigh * denLow) - sLow * denHigh) - sLow * denLow; // 2 - s den
        const auto correction = (remainder - s * lost) * (s * 0.5f); // what s lacks
        const auto high       = 1.0f - s;
        const auto low        = (1.0f - high) - s;
        t                     = high + (low - correction);
    }

    return fromBits (toBits (t) | (inputBits & 0x80000000u));
}
} // namespace Tolvane
