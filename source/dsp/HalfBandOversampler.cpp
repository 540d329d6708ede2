#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace Tolvane
{
namespace
{
using Lanes = HalfBandOversampler::Lanes;

constexpr int runLength = 32;

/** Fills a direction's chains from the framework's design: lanes 0 and 2 the direct path, 1 and 3 the delayed. */
template <int numStages>
void design (HalfBandOversampler::Chains<numStages>& chains, float transitionWidth, float stopbandDb)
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

    jassert (direct.size() == (size_t) numStages);
    jassert (delayed.size() == direct.size() || delayed.size() + 1 == direct.size());

    chains = {};
    for (size_t n = 0; n < direct.size() && n < (size_t) numStages; ++n)
    {
        const auto delayedCoefficient = n < delayed.size() ? delayed[n] : 0.0f;
        chains.coefficients[n]        = Lanes { direct[n], delayedCoefficient, direct[n], delayedCoefficient };
    }
}

/** As the framework does after every block: tiny (and non-finite) states become zero. */
template <int numStages>
void snapStatesToZero (HalfBandOversampler::Chains<numStages>& chains) noexcept
{
    for (auto& stage : chains.states)
        for (int k = 0; k < 4; ++k)
            if (! (stage[k] < -1.0e-8f || stage[k] > 1.0e-8f))
                stage[k] = 0.0f;
}

/** One first-order allpass on every lane, the framework's sequence. */
inline Lanes allpass (Lanes a, Lanes& s, Lanes x) noexcept
{
    const auto y = a * x + s;
    s            = x - a * y;
    return y;
}
} // namespace

//==============================================================================
void HalfBandOversampler::prepare()
{
    // The framework's two-times stage at maximum quality.
    design (up, 0.10f * 0.5f, -90.0f);
    design (down, 0.12f * 0.5f, -75.0f);
    for (auto& run : runs)
        run.assign ((size_t) runLength, Lanes {});
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    up.states   = {};
    down.states = {};
    delayLeft = delayRight = 0.0f;
}

void HalfBandOversampler::process (float* left, float* right, int numSamples, Shaper shaper) noexcept
{
    // Run k is upsampled beside the downsampling of run k - 1, whose output overwrites only samples already read.
    int pendingStart = 0, pendingLength = 0;
    size_t fresh = 0;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - start);
        upsampleAndDownsample (left + start, right + start, runs[fresh].data(), length, left + pendingStart,
                               right + pendingStart, runs[1 - fresh].data(), pendingLength);
        shaper (reinterpret_cast<float*> (runs[fresh].data()), 4 * length);
        pendingStart  = start;
        pendingLength = length;
        fresh         = 1 - fresh;
    }
    upsampleAndDownsample (nullptr, nullptr, nullptr, 0, left + pendingStart, right + pendingStart,
                           runs[1 - fresh].data(), pendingLength);

    // The framework snaps its states once per block.
    snapStatesToZero (up);
    snapStatesToZero (down);
}

void HalfBandOversampler::upsampleAndDownsample (const float* upLeft, const float* upRight, Lanes* upsampled,
                                                 int upLength, float* downLeft, float* downRight,
                                                 const Lanes* toDownsample, int downLength) noexcept
{
    // Local copies, so the states stay in registers for the whole run.
    const auto upCoefficients   = up.coefficients;
    const auto downCoefficients = down.coefficients;
    auto upStates               = up.states;
    auto downStates             = down.states;
    auto delayedLeft            = delayLeft;
    auto delayedRight           = delayRight;

    const auto upsampleAt = [&] (size_t i)
    {
        auto x = Lanes { upLeft[i], upLeft[i], upRight[i], upRight[i] };
        for (size_t n = 0; n + 1 < (size_t) upStages; ++n)
            x = allpass (upCoefficients[n], upStates[n], x);

        // The direct path's last stage: its result on lanes 0 and 2, the delayed lanes as they came.
        const auto y = allpass (upCoefficients[upStages - 1], upStates[upStages - 1], x);
        upsampled[i] = __builtin_shufflevector (y, x, 0, 5, 2, 7);
    };

    const auto downsampleAt = [&] (size_t i)
    {
        auto x = toDownsample[i];
        for (size_t n = 0; n < (size_t) downStages; ++n)
            x = allpass (downCoefficients[n], downStates[n], x);

        downLeft[i]  = (delayedLeft + x[0]) * 0.5f;
        downRight[i] = (delayedRight + x[2]) * 0.5f;
        delayedLeft  = x[1];
        delayedRight = x[3];
    };

    const auto both = (size_t) juce::jmin (upLength, downLength);
    for (size_t i = 0; i < both; ++i)
    {
        upsampleAt (i);
        downsampleAt (i);
    }
    for (auto i = both; i < (size_t) upLength; ++i)
        upsampleAt (i);
    for (auto i = both; i < (size_t) downLength; ++i)
        downsampleAt (i);

    up.states   = upStates;
    down.states = downStates;
    delayLeft   = delayedLeft;
    delayRight  = delayedRight;
}
} // namespace Tolvane
