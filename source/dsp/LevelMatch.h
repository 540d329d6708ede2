#pragma once

namespace Tolvane
{
/** Brings the processed signal back to the K-weighted loudness of the input. */
class LevelMatch
{
public:
    LevelMatch() = default;

    /** Designs the meters for a sample rate and resets. */
    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    /** Returns meters, gains, timers and state to their initial values. */
    void reset() noexcept;

    /** Measures left/right against the dry copy and corrects left/right in place. */
    void process (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples,
                  bool levelMatchOn, bool filtersActive, bool bypassed, bool deltaMonitoring) noexcept;

private:
    double sampleRate = 44100.0;
};
} // namespace Tolvane
