#pragma once

#include "FftwPlanning.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Tolvane
{
/** Carries the input signal from the audio thread to the graph and turns it into a magnitude spectrum. */
class SpectrumAnalyzer
{
public:
    static constexpr int fftOrder     = 13;
    static constexpr int fftSize      = 1 << fftOrder; // 8192
    static constexpr int numBins      = fftSize / 2;   // 4096, the bins the graph reads
    static constexpr int fifoCapacity = 16384;

    SpectrumAnalyzer();

    /** Audio thread: pushes the mono sum of a block; right may be null. Drops what does not fit. */
    void pushStereo (const float* left, const float* right, int numSamples) noexcept;

    /** Message thread: folds waiting samples into the history and recomputes the bins. */
    void update (double sampleRate);

    /** Linear magnitudes after update; bin k is at k * rate / 8192 Hz, 0 dBFS sine reads about 1. */
    const float* getSpectrumBins() const noexcept { return spectrumBins.data(); }

    /** Number of samples waiting in the hand-off buffer. */
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

    /** The newest 8192 samples received, oldest first (message thread). */
    const float* getHistory() const noexcept { return history.data(); }

private:
    void transform() noexcept;

    juce::AbstractFifo fifo { fifoCapacity };
    std::array<float, fifoCapacity> fifoBuffer {};
    std::array<float, fftSize> history {};

    ThreadSafeFftwPlanning threadSafePlanning; // before the framework's transform, which plans as it is made
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> windowTable {};     // the normalised Hann window
    std::array<float, 2 * fftSize> transformed {}; // in place: the windowed frame in, bins 0 ... 4096 out
    std::array<float, 2 * fftSize> spectrumBins {};
};
} // namespace Tolvane
