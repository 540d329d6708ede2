#pragma once

#include <juce_core/juce_core.h>

namespace Tolvane::Testing
{
/** Pink noise (Paul Kellet's economy filter over white noise), seeded so that every run is the same: the
    broadband spectrum of a mix, for pictures and benchmarks of the graph. */
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed) : random (seed) {}

    float next()
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b0               = 0.99765f * b0 + white * 0.0990460f;
        b1               = 0.96300f * b1 + white * 0.2965164f;
        b2               = 0.57000f * b2 + white * 1.0526913f;
        return 0.12f * (b0 + b1 + b2 + white * 0.1848f);
    }

private:
    juce::Random random;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};
} // namespace Tolvane::Testing
