#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace Tolvane
{
//==============================================================================
void HalfBandOversampler::Chains::design (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                           stopbandDb);

    // The delayed path's first entry is its one-sample delay, not an allpass.
    std::vector<float> direct, delayed;
    for (auto* stage : structure.directPath)
        direct.push_back (stage->coefficients[0]);
    auto isDelay = true;
    for (auto* stage : structure.delayedPath)
    {
        if (! isDelay)
            delayed.push_back (stage->coefficients[0]);
        isDelay = false;
    }

    jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);
    jassert (direct.size() <= (size_t) maxStages);

    pairedStages = (int) delayed.size();
    extraDirect  = direct.size() > delayed.size();
    coefficients = {};

    for (size_t n = 0; n < direct.size(); ++n)
    {
        const auto delayedCoefficient = n < delayed.size() ? delayed[n] : 0.0f;
        coefficients[n]               = Lanes { direct[n], delayedCoefficient, direct[n], delayedCoefficient };
    }

    clearStates();
}

void HalfBandOversampler::Chains::clearStates() noexcept
{
    for (auto& stage : states)
        stage = Lanes {};
}

void HalfBandOversampler::Chains::snapStatesToZero() noexcept
{
    // As the framework does after every block: tiny (and non-finite) states become zero.
    for (auto& stage : states)
        for (int k = 0; k < 4; ++k)
            if (! (stage[k] < -1.0e-8f || stage[k] > 1.0e-8f))
                stage[k] = 0.0f;
}

HalfBandOversampler::Lanes HalfBandOversampler::Chains::run (Lanes lanes) noexcept
{
    for (size_t n = 0; n < (size_t) pairedStages; ++n)
    {
        const auto y = coefficients[n] * lanes + states[n];
        states[n]    = lanes - coefficients[n] * y;
        lanes        = y;
    }

    if (extraDirect)
    {
        auto& a = coefficients[(size_t) pairedStages];
        auto& s = states[(size_t) pairedStages];
        for (const auto k : { 0, 2 })
        {
            const auto y = a[k] * lanes[k] + s[k];
            s[k]         = lanes[k] - a[k] * y;
            lanes[k]     = y;
        }
    }

    return lanes;
}

//==============================================================================
namespace
{
constexpr int runLength = 32;
} // namespace

void HalfBandOversampler::prepare()
{
    // The framework's two-times stage at maximum quality.
    up.design (0.10f * 0.5f, -90.0f);
    down.design (0.12f * 0.5f, -75.0f);
    upLeft.assign ((size_t) (2 * runLength), 0.0f);
    upRight.assign ((size_t) (2 * runLength), 0.0f);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    up.clearStates();
    down.clearStates();
    delayLeft = delayRight = 0.0f;
}

void HalfBandOversampler::process (float* left, float* right, int numSamples, Shaper shaper) noexcept
{
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - start);
        upsample (left + start, right + start, length);
        shaper (upLeft.data(), 2 * length);
        shaper (upRight.data(), 2 * length);
        downsample (left + start, right + start, length);
    }

    // The framework snaps its states once per block.
    up.snapStatesToZero();
    down.snapStatesToZero();
}

void HalfBandOversampler::upsample (const float* left, const float* right, int numSamples) noexcept
{
    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto lanes   = up.run (Lanes { left[i], left[i], right[i], right[i] });
        upLeft[2 * i]      = lanes[0];
        upLeft[2 * i + 1]  = lanes[1];
        upRight[2 * i]     = lanes[2];
        upRight[2 * i + 1] = lanes[3];
    }
}

void HalfBandOversampler::downsample (float* left, float* right, int numSamples) noexcept
{
    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        const auto lanes = down.run (Lanes { upLeft[2 * i], upLeft[2 * i + 1], upRight[2 * i], upRight[2 * i + 1] });
        left[i]          = (delayLeft + lanes[0]) * 0.5f;
        right[i]         = (delayRight + lanes[2]) * 0.5f;
        delayLeft        = lanes[1];
        delayRight       = lanes[3];
    }
}
} // namespace Tolvane
