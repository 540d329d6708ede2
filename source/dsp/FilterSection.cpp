#include "FilterSection.h"

#include <cmath>

namespace Tolvane
{
namespace
{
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

void FilterSection::copyDesignFrom (const FilterSection& other) noexcept
{
    clearStagesComingIntoUse (*this, other.numStages);
    numStages = other.numStages;
    for (size_t k = 0; k < (size_t) maxStages; ++k)
        stages[k].coeffs = other.stages[k].coeffs;
}

void FilterSection::resetIfNotFinite() noexcept
{
    for (int k = 0; k < numStages; ++k)
    {
        if (! std::isfinite (stages[(size_t) k].z1) || ! std::isfinite (stages[(size_t) k].z2))
        {
            reset();
            return;
        }
    }
}
} // namespace Tolvane
