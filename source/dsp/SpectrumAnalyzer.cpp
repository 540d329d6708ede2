#include "SpectrumAnalyzer.h"

#include <algorithm>

namespace Tolvane
{
SpectrumAnalyzer::SpectrumAnalyzer()
{
    fifo.reset();
}

void SpectrumAnalyzer::pushStereo (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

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

    if (waiting < fftSize)
        std::copy (history.begin() + waiting, history.end(), history.begin());

    {
        const auto scope = fifo.read (waiting);
        auto* destination = history.data() + (fftSize - waiting);
        destination = std::copy_n (fifoBuffer.data() + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (fifoBuffer.data() + scope.startIndex2, scope.blockSize2, destination);
    }

    std::copy (history.begin(), history.end(), spectrumBins.begin());
    std::fill (spectrumBins.begin() + fftSize, spectrumBins.end(), 0.0f);

    window.multiplyWithWindowingTable (spectrumBins.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (spectrumBins.data(), false);

    constexpr float scale = 1.0f / 4096.0f;
    for (int k = 0; k <= numBins; ++k)
        spectrumBins[(size_t) k] *= scale;
}
} // namespace Tolvane
