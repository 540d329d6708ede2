/*
 * Checks the filter design against closed formulas and not against stored output. Most of the work
 * is done by three helpers: one designs a section, one computes the ideal Butterworth response,
 * and one turns a stage's coefficients back into frequency and Q. With these the tests cover the
 * overall response, the effect of curve and resonance on single stages, the limits on the inputs,
 * and the stages left unused. The last test runs samples through a section to see how its states
 * die away.
 */
#include "dsp/FilterEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace Tolvane;

constexpr auto pi = juce::MathConstants<double>::pi;

// Prepares the section before designing it, because the coefficients depend on the sample rate.
// Curve and resonance default to 0, which gives the plain Butterworth design that the other
// settings are compared with.
FilterSection designed (double rate, bool isHighPass, float frequency, FilterSlope slope, float curve = 0.0f,
                        float resonance = 0.0f)
{
    FilterSection section;
    section.prepare (rate);
    section.updateCoefficients (isHighPass, frequency, slope, curve, resonance);
    return section;
}

double toDecibels (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

/** The digital Butterworth filter of the given order by the bilinear transform, prewarped at the cutoff. */
double bilinearButterworth (bool isHighPass, int order, double frequency, double cutoff, double rate)
{
    // Both frequencies are warped the same way, so the ratio is exactly 1 at the cutoff and the
    // result is 1/sqrt(2), about -3.01 dB, for any order. Negating the exponent mirrors the
    // low-pass into the high-pass. The frequency has to stay below half the rate, where the
    // tangent has its pole.
    const auto ratio = std::tan (pi * frequency / rate) / std::tan (pi * cutoff / rate);
    return 1.0 / std::sqrt (1.0 + std::pow (ratio, isHighPass ? -2.0 * order : 2.0 * order));
}

/** The frequency and Q a normalised cookbook stage was designed with, recovered from its poles. */
struct StageShape
{
    double frequency, q;
};

StageShape shapeOf (const BiquadCoeffs& c, double rate)
{
    // In a cookbook stage a1 = -2 cos(w0) / (1 + alpha) and a2 = (1 - alpha) / (1 + alpha).
    // Dividing by 1 + a2 = 2 / (1 + alpha) removes alpha and leaves cos(w0), and the same division
    // yields alpha on the next line. Only the poles are used, so this works for low-pass and
    // high-pass alike. An identity stage gives a quarter of the rate and a Q of 0.5, which mean
    // nothing.
    const auto w0    = std::acos (-c.a1 / (1.0 + c.a2));
    const auto alpha = (1.0 - c.a2) / (1.0 + c.a2);
    return { w0 * rate / (2.0 * pi), std::sin (w0) / (2.0 * alpha) };
}

// Compares exactly, with no tolerance, and goes through every stage up to maxStages, so leftovers
// beyond numStages count as a difference too. The filter states and the enabled flag are not
// compared.
bool sameCoefficients (const FilterSection& a, const FilterSection& b)
{
    if (a.numStages != b.numStages)
        return false;

    for (size_t k = 0; k < (size_t) FilterSection::maxStages; ++k)
    {
        const auto &x = a.stages[k].coeffs, &y = b.stages[k].coeffs;
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
            return false;
    }
    return true;
}

//==============================================================================
TEST (FilterSection, WithoutCurveOrResonanceEachSlopeIsTheBilinearButterworthOfTwiceItsStageCount)
{
    // The number is the stage count. Each stage is second order, so the reference filter has twice
    // that order: 32 for Brickwall with its 16 stages.
    const std::vector<std::pair<FilterSlope, int>> slopes { { Slope12, 1 },   { Slope24, 2 }, { Slope36, 3 },
                                                            { Slope48, 4 },   { Slope72, 6 }, { Slope96, 8 },
                                                            { Brickwall, 16 } };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [slope, numStages] : slopes)
            for (const auto cutoff : { 40.0f, 1000.0f, 12000.0f })
                for (const auto isHighPass : { true, false })
                {
                    const auto section = designed (rate, isHighPass, cutoff, slope);
                    ASSERT_EQ (section.numStages, numStages);

                    for (int i = 0; i <= 240; ++i)
                    {
                        // Spaces 241 points evenly on a logarithmic scale from 10 Hz to 0.49 of
                        // the rate. The value is narrowed to float first so that the reference is
                        // computed at the very frequency the section is asked for.
                        const auto f         = (float) (10.0 * std::pow (0.49 * rate / 10.0, i / 240.0));
                        const auto reference = toDecibels (
                            bilinearButterworth (isHighPass, 2 * numStages, f, cutoff, rate));
                        // Deep in the stopband a tiny absolute error is a large one in decibels,
                        // so the 0.01 dB tolerance is applied only down to -120 dB.
                        if (reference < -120.0)
                            continue;

                        ASSERT_NEAR (toDecibels (section.getMagnitudeAt (f)), reference, 0.01)
                            << (isHighPass ? "high-pass " : "low-pass ") << numStages << " stages at " << cutoff
                            << " Hz, " << rate << " Hz, evaluated at " << f << " Hz";
                    }
                }
}

TEST (FilterSection, StageFrequenciesAndQsFollowTheButterworthTableAndTheCurve)
{
    struct Case
    {
        const char* name;
        bool isHighPass;
        FilterSlope slope;
        float curve, resonance;
        std::vector<StageShape> expected;
    };

    // At 1 kHz, 48 kHz. Full curve spreads the stages by +-0.02 octave around the cutoff for two stages (the
    // low-Q one of a low-pass below) and raises each Q by k/N * 22 %.
    const std::vector<Case> cases {
        { "24 dB/oct", false, Slope24, 0, 0, { { 1000, 0.5412 }, { 1000, 1.3066 } } },
        { "48 dB/oct", true, Slope48, 0, 0, { { 1000, 0.5098 }, { 1000, 0.6013 }, { 1000, 0.9000 }, { 1000, 2.5629 } } },
        { "24 dB/oct low-pass, full curve", false, Slope24, 1, 0, { { 986.23, 0.6007 }, { 1013.96, 1.5941 } } },
        { "24 dB/oct high-pass, full curve", true, Slope24, 1, 0, { { 1013.96, 0.6007 }, { 986.23, 1.5941 } } },
        { "12 dB/oct, full curve", false, Slope12, 1, 0, { { 1000, 1.0253 } } },
        // Curve and resonance together would reach 12.26: the Q limit holds it at 12.
        { "48 dB/oct, full curve and resonance", false, Slope48, 1, 1, {} },
    };

    // With full curve the two-stage Qs become 0.5412 * 1.11 = 0.6007 and 1.3066 * 1.22 = 1.5941,
    // and the frequencies 1000 * 2^-0.02 = 986.23 and 1000 * 2^0.02 = 1013.96. A single stage
    // keeps its frequency and takes a larger factor: 0.7071 * 1.45 = 1.0253.
    for (const auto& c : cases)
    {
        const auto section = designed (48000.0, c.isHighPass, 1000.0f, c.slope, c.curve, c.resonance);
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            const auto shape = shapeOf (section.stages[k].coeffs, 48000.0);
            EXPECT_NEAR (shape.frequency, c.expected[k].frequency, 0.05) << c.name << ", stage " << k;
            EXPECT_NEAR (shape.q, c.expected[k].q, 5e-4) << c.name << ", stage " << k;
        }
    }

    // The case with both controls at full lists no expected stages, so the loop above checks
    // nothing for it. This line looks at the last of its four stages, the one with the highest Q
    // and so the one that meets the limit.
    EXPECT_NEAR (shapeOf (designed (48000.0, false, 1000.0f, Slope48, 1, 1).stages[3].coeffs, 48000.0).q, 12.0, 1e-4);

    const auto brickwall = designed (48000.0, false, 1000.0f, Brickwall);
    // A Butterworth filter of order 32 has Qs from 1 / (2 cos(pi/64)) = 0.501 to 1 / (2
    // sin(pi/64)) = 10.190, and the stages are ordered by rising Q.
    EXPECT_NEAR (shapeOf (brickwall.stages[0].coeffs, 48000.0).q, 0.501, 5e-4);
    EXPECT_NEAR (shapeOf (brickwall.stages[15].coeffs, 48000.0).q, 10.190, 5e-4);
}

TEST (FilterSection, FullResonanceGivesOneStageThePeakOfItsSlope)
{
    // A single 12 dB/oct stage: the measured peak of the response.
    for (const auto& [resonance, peakDb] : std::vector<std::pair<float, double>> { { 1.0f, 12.0 }, { 0.5f, 4.7081 } })
    {
        const auto section = designed (48000.0, false, 1000.0f, Slope12, 0.0f, resonance);
        // The peak of a resonant low-pass lies below its cutoff and moves with Q, so it is
        // searched for from 500 to 2500 Hz in steps of 0.5 Hz.
        auto highest       = 0.0;
        for (int i = 0; i <= 4000; ++i)
            highest = std::max (highest, (double) section.getMagnitudeAt (500.0f + 0.5f * (float) i));

        EXPECT_NEAR (toDecibels (highest), peakDb, 0.01) << "resonance " << resonance;
    }

    // Steeper slopes: the last stage's Q grows by the factor that gives a 1/sqrt(2) stage a peak of
    // r^1.35 * P dB; a second-order section of quality Q peaks at Q / sqrt(1 - 1 / (4 Q^2)).
    const std::vector<std::pair<FilterSlope, double>> peaks {
        { Slope24, 12.0 }, { Slope36, 10.5 }, { Slope48, 9.0 }, { Slope72, 7.2 }, { Slope96, 4.8 }
    };
    for (const auto& [slope, peakDb] : peaks)
        for (const auto isHighPass : { false, true })
        {
            const auto plain    = designed (48000.0, isHighPass, 1000.0f, slope);
            // At 0.9 the resonant Qs stay below the limit of 12, so the factor can be read off
            // undistorted. With 72 dB/oct the last stage reaches about 10.8, while full resonance
            // would ask for about 12.1 and be cut.
            const auto resonant = designed (48000.0, isHighPass, 1000.0f, slope, 0.0f, 0.9f);
            const auto last     = (size_t) plain.numStages - 1;

            // Resonance may act on the last stage only; the Q of each earlier one has to match the
            // plain design.
            for (size_t k = 0; k < last; ++k)
                EXPECT_NEAR (shapeOf (resonant.stages[k].coeffs, 48000.0).q,
                             shapeOf (plain.stages[k].coeffs, 48000.0).q, 1e-9);

            // The quotient of the two Qs is the resonance factor alone. Dividing by sqrt(2)
            // applies it to a stage of Q 0.7071, whose peak can be predicted: for 24 dB/oct that
            // is 0.9^1.35 * 12, about 10.41 dB.
            const auto q = shapeOf (resonant.stages[last].coeffs, 48000.0).q
                           / shapeOf (plain.stages[last].coeffs, 48000.0).q / std::sqrt (2.0);
            EXPECT_NEAR (toDecibels (q / std::sqrt (1.0 - 1.0 / (4.0 * q * q))), std::pow (0.9, 1.35) * peakDb, 0.01)
                << plain.numStages << " stages";
        }
}

TEST (FilterSection, InputsOutsideTheirRangeOrUnusedDesignAsTheirLimits)
{
    struct Case
    {
        const char* name;
        FilterSection actual, expected;
    };

    const std::vector<Case> cases {
        { "Brickwall ignores curve and resonance", designed (48000.0, true, 300.0f, Brickwall, 1.0f, 1.0f),
          designed (48000.0, true, 300.0f, Brickwall) },
        { "resonance up to 0.0001 does nothing", designed (48000.0, false, 300.0f, Slope48, 0.0f, 0.0001f),
          designed (48000.0, false, 300.0f, Slope48) },
        { "no curve near Nyquist", designed (44100.0, false, 20000.0f, Slope48, 1.0f),
          designed (44100.0, false, 20000.0f, Slope48) },
        { "5 Hz is designed at 10 Hz", designed (48000.0, true, 5.0f, Slope24), designed (48000.0, true, 10.0f, Slope24) },
        { "above 0.495 fs is designed at 0.495 fs", designed (48000.0, false, 30000.0f, Slope24),
          designed (48000.0, false, 23760.0f, Slope24) },
        { "an unknown slope is 24 dB/oct", designed (48000.0, false, 300.0f, static_cast<FilterSlope> (9), 0.5f, 0.5f),
          designed (48000.0, false, 300.0f, Slope24, 0.5f, 0.5f) },
    };

    // Exact equality is asked for because a limited input has to follow the same calculation as
    // the limit itself. The 0.495 fs row works out as 0.495 * 48000 = 23760 Hz.
    for (const auto& c : cases)
        EXPECT_TRUE (sameCoefficients (c.actual, c.expected)) << c.name;

    // These are the counterparts just past the thresholds. Without them, a design that ignored
    // resonance or curve altogether would pass the equal cases above.
    EXPECT_FALSE (sameCoefficients (designed (48000.0, false, 300.0f, Slope48, 0.0f, 0.0002f),
                                    designed (48000.0, false, 300.0f, Slope48)));
    EXPECT_FALSE (sameCoefficients (designed (44100.0, false, 10000.0f, Slope48, 1.0f),
                                    designed (44100.0, false, 10000.0f, Slope48)));
}

TEST (FilterSection, FewerStagesLeaveIdentityStagesBehind)
{
    // Designing eight stages first fills the slots that the single-stage design then has to reset,
    // so stale coefficients would show up here.
    auto section = designed (48000.0, false, 2000.0f, Slope96);
    section.updateCoefficients (false, 2000.0f, Slope12, 0.0f, 0.0f);

    ASSERT_EQ (section.numStages, 1);
    for (size_t k = 1; k < (size_t) FilterSection::maxStages; ++k)
    {
        const auto& c = section.stages[k].coeffs;
        EXPECT_TRUE (c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0) << "stage " << k;
    }
    // With one active stage the section's response must equal that of stage 0 alone.
    EXPECT_FLOAT_EQ (section.getMagnitudeAt (4000.0f), section.stages[0].coeffs.getMagnitudeAt (4000.0f, 48000.0f));
}

TEST (FilterSection, MagnitudeIsOneWhereThereIsNothingToEvaluate)
{
    // A high-pass at 1 kHz attenuates 20 Hz strongly, so a result of exactly 1 shows that the
    // disabled section skips its stages, whose coefficients are still in place.
    auto section    = designed (48000.0, true, 1000.0f, Slope48);
    section.enabled = false;
    for (const auto f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_EQ (section.getMagnitudeAt (f), 1.0f);

    // Not the high-pass stage's DC gain of 0.
    EXPECT_EQ (section.stages[0].coeffs.getMagnitudeAt (0.0f, 48000.0f), 1.0f);
    EXPECT_EQ (section.stages[0].coeffs.getMagnitudeAt (100.0f, 0.0f), 1.0f);
}

TEST (FilterSection, DecayingStatesNeverFallBelowTheFlushThreshold)
{
    // Without the flush the states of a decaying filter sink towards the denormal range; with it every state
    // is either exactly 0 or at least 1e-25 (where it may circle, far below anything audible).
    auto section = designed (48000.0, false, 1000.0f, Slope24, 0.0f, 1.0f);
    // A single impulse excites the states, and the zeros that follow let them ring out. At a Q of
    // roughly 7 the ringing comes down to the threshold after around 6000 samples, so most of the
    // 40000 run beyond it.
    section.processSample (1.0f);

    for (int i = 0; i < 40000; ++i)
    {
        section.processSample (0.0f);
        for (int k = 0; k < section.numStages; ++k)
            for (const auto state : { section.stages[(size_t) k].z1, section.stages[(size_t) k].z2 })
                ASSERT_TRUE (state == 0.0 || std::abs (state) >= 1e-25) << "sample " << i << ", stage " << k;
    }

    // The loop above sets a lower bound on nonzero states; this sets the upper one. States may
    // keep circling just above the threshold, but they must not settle at a higher level.
    for (int k = 0; k < section.numStages; ++k)
        EXPECT_LT (std::abs (section.stages[(size_t) k].z1) + std::abs (section.stages[(size_t) k].z2), 1e-20);
}
} // namespace
