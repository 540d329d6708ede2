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

    for (size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k / (double) fftSize);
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
        const auto scope  = fifo.read (waiting);
        auto* destination = history.data() + (fftSize - waiting);
        destination       = std::copy_n (fifoBuffer.data() + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (fifoBuffer.data() + scope.startIndex2, scope.blockSize2, destination);
    }

    transform();
}

void SpectrumAnalyzer::transform() noexcept
{
    // z[n] = x[2n] + i x[2n + 1] of the windowed history; Z its 4096-point transform. The transforms of the
    // even and the odd samples are E[k] = (Z[k] + conj Z[4096 - k]) / 2 and O[k] = (Z[k] - conj Z[4096 - k]) / 2i,
    // and the 8192-point transform is X[k] = E[k] + exp (-2 pi i k / 8192) O[k], for k = 0 ... 4096.
    for (size_t n = 0; n < packed.size(); ++n)
        packed[n] = { history[2 * n] * windowTable[2 * n], history[2 * n + 1] * windowTable[2 * n + 1] };

    halfFft.perform (packed.data(), transformed.data(), false);

    constexpr float scale = 1.0f / 4096.0f;
    constexpr auto half   = (size_t) numBins;

    for (size_t k = 0; k <= half; ++k)
    {
        const auto z         = transformed[k % half];
        const auto mirrored  = std::conj (transformed[(half - k) % half]);
        const auto even      = 0.5f * (z + mirrored);
        const auto oddTimesI = 0.5f * (z - mirrored); // i O[k]
        const auto odd       = std::complex<float> (oddTimesI.imag(), -oddTimesI.real());
        const auto x         = even + twiddles[k] * odd;
        spectrumBins[k]      = std::sqrt (x.real() * x.real() + x.imag() * x.imag()) * scale;
    }
}
} // namespace Tolvane
