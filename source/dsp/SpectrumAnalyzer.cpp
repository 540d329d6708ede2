/*
 * Moves audio through a ring buffer into a sliding history of 8192 samples and turns that into
 * magnitudes. One thread pushes; another calls update, which drops any excess, appends what waited
 * and transforms the result. The ring buffer is all they share, and it allows one writer and one
 * reader.
 */
#include "SpectrumAnalyzer.h"

#include <algorithm>

namespace Tolvane
{
SpectrumAnalyzer::SpectrumAnalyzer()
{
    fifo.reset();

    windowTable.fill (1.0f);
    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f);
    window.multiplyWithWindowingTable (windowTable.data(), (size_t) fftSize);
}

void SpectrumAnalyzer::pushStereo (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    // The scope grants at most the free space, as up to two regions around the wrap, and publishes
    // the samples when it ends; source runs on across both.
    const auto scope = fifo.write (numSamples);
    int source       = 0;

    auto writeRegion = [&] (int start, int size)
    {
        for (int i = 0; i < size; ++i, ++source)
            fifoBuffer[(size_t) (start + i)] = right != nullptr ? (left[source] + right[source]) * 0.5f : left[source];
    };

    writeRegion (scope.startIndex1, scope.blockSize1);
    writeRegion (scope.startIndex2, scope.blockSize2);
}

void SpectrumAnalyzer::update (double)
{
    auto waiting = fifo.getNumReady();

    if (waiting < 1)
        return;

    // The audio thread may push more while the oldest are dropped: repeat until at most one frame waits.
    while (waiting > fftSize)
    {
        fifo.read (waiting - fftSize); // discards the oldest samples
        waiting = fifo.getNumReady();
    }

    // With 512 waiting, 7680 samples move to the front and the new ones fill the last 512.
    if (waiting < fftSize)
        std::copy (history.begin() + waiting, history.end(), history.begin());

    {
        const auto scope  = fifo.read (waiting);
        auto* destination = history.data() + (fftSize - waiting);
        destination       = std::copy_n (fifoBuffer.data() + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (fifoBuffer.data() + scope.startIndex2, scope.blockSize2, destination);
    }

    transform();
}

void SpectrumAnalyzer::transform() noexcept
{
    for (size_t n = 0; n < windowTable.size(); ++n)
        transformed[n] = history[n] * windowTable[n];

    // Bins 0 ... 4096 come out as interleaved real and imaginary parts.
    fft.performRealOnlyForwardTransform (transformed.data(), true);

    // The normalised window sums to about 8192, and a full-scale sine puts half of that in its
    // bin: 4096 * scale = 1.
    constexpr float scale = 1.0f / 4096.0f;

    for (size_t k = 0; k <= (size_t) numBins; ++k)
    {
        const auto re   = transformed[2 * k];
        const auto im   = transformed[2 * k + 1];
        spectrumBins[k] = std::sqrt (re * re + im * im) * scale;
    }
}
} // namespace Tolvane
