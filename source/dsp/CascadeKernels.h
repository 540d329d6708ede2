#pragma once

#include <cstdint>
#include <cstring>

namespace Tolvane
{
//==============================================================================
/** A chain of biquad stages for both channels, laid out for the vector kernels.

    Every value of a stage is stored twice, left then right, so one stage of both channels is two
    lanes and a vector of 2n doubles holds n consecutive stages. The kernel runs the stages as a
    wavefront: stage k works on sample n - 2k while stage 0 works on sample n, so all stages of one
    step are independent, each stage's input was rounded a whole step earlier, and each lane still
    performs exactly the sequential arithmetic.
*/
struct StereoCascade
{
    static constexpr int maxStages = 32; // a high-pass and a low-pass of 16 stages each
    static constexpr int capacity  = maxStages + 8; // room to pad the last vector of the widest target

    int numStages = 0;

    alignas (64) double b0[capacity][2] {};
    alignas (64) double b1[capacity][2] {};
    alignas (64) double b2[capacity][2] {};
    alignas (64) double a1[capacity][2] {};
    alignas (64) double a2[capacity][2] {};
    alignas (64) double z1[capacity][2] {};
    alignas (64) double z2[capacity][2] {};
};

/** Runs n samples of both channels through the cascade (at least one stage) on the best vector target of this
    processor. Output may alias input. Returns false when a state turned non-finite; the cascade's states are
    then unusable. */
bool processCascade (StereoCascade& cascade, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, int numSamples) noexcept;

/** Replaces every sample by its hyperbolic tangent, exactly as saturate() does. */
void saturateInPlace (float* samples, int numSamples) noexcept;

//==============================================================================
namespace SaturationConstants
{
// tanh of anything beyond this rounds to +-1 in float.
constexpr double limit    = 9.5;
constexpr double invLn2   = 1.44269504088896338700e+00;
constexpr double ln2High  = 6.93147180369123816490e-01; // few mantissa bits: k * ln2High is exact
constexpr double ln2Low   = 1.90821492927058770002e-10;
constexpr double rounding = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
// 1/n! for n = 2 to 9: expm1 (r) = r + r^2 (c2 + c3 r + ... + c9 r^7) to 2e-11 relative on |r| <= ln2 / 2.
constexpr double c9  = 2.75573192239858906526e-06;
constexpr double c8  = 2.48015873015873015873e-05;
constexpr double c7  = 1.98412698412698412698e-04;
constexpr double c6  = 1.38888888888888888889e-03;
constexpr double c5  = 8.33333333333333333333e-03;
constexpr double c4  = 4.16666666666666666667e-02;
constexpr double c3  = 1.66666666666666666667e-01;
constexpr double c2  = 0.5;
} // namespace SaturationConstants

/** tanh in float, within one ulp: evaluated in double as expm1(2|x|) / (expm1(2|x|) + 2).
    The vector kernels perform the same operations in the same order, so they agree bit for bit. */
inline float saturate (float input) noexcept
{
    namespace C                     = SaturationConstants;
    constexpr std::uint64_t signBit = 0x8000000000000000ull;

    const auto x = (double) input;
    if (x != x)
        return (float) x;

    std::uint64_t xBits;
    std::memcpy (&xBits, &x, sizeof (double));
    const auto magnitudeBits = xBits & ~signBit;
    double magnitude;
    std::memcpy (&magnitude, &magnitudeBits, sizeof (double));

    const auto a         = magnitude < C::limit ? magnitude : C::limit;
    const auto y         = a + a;
    const auto shifted   = y * C::invLn2 + C::rounding;
    const auto k         = shifted - C::rounding;
    const auto r         = (y - k * C::ln2High) - k * C::ln2Low;

    // Estrin's scheme: short dependency chains.
    const auto r2 = r * r;
    const auto r4 = r2 * r2;
    const auto q0 = C::c2 + C::c3 * r;
    const auto q1 = C::c4 + C::c5 * r;
    const auto q2 = C::c6 + C::c7 * r;
    const auto q3 = C::c8 + C::c9 * r;
    const auto p  = r + r2 * ((q0 + q1 * r2) + (q2 + q3 * r2) * r4); // expm1 (r)

    std::int64_t shiftedBits, roundingBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (double));
    std::memcpy (&roundingBits, &C::rounding, sizeof (double));
    const auto scaleBits = (std::uint64_t) ((shiftedBits - roundingBits) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (double));

    const auto e = scale * p + (scale - 1.0); // expm1 (y)
    auto t       = e / (e + 2.0);

    std::uint64_t tBits;
    std::memcpy (&tBits, &t, sizeof (double));
    tBits |= xBits & signBit;
    std::memcpy (&t, &tBits, sizeof (double));
    return (float) t;
}
} // namespace Tolvane
