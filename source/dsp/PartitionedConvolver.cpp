#include "PartitionedConvolver.h"

namespace Tolvane
{
namespace
{
void multiplyAdd (const float* __restrict xRe, const float* __restrict xIm, const float* __restrict hRe,
                  const float* __restrict hIm, float* __restrict sumRe, float* __restrict sumIm, int numBins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        sumRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        sumIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
} // namespace

void PartitionedConvolver::prepare (const LinearPhaseSizes& newSizes, int numChannels)
{
    sizes = newSizes;

    const auto spectraSize = (size_t) sizes.numPartitions * (size_t) sizes.numBins();
    channels.resize ((size_t) juce::jmax (1, numChannels));
    for (auto& channel : channels)
    {
        channel.frame.assign (2 * (size_t) sizes.partitionSize, 0.0f);
        channel.real.assign (spectraSize, 0.0f);
        channel.imag.assign (spectraSize, 0.0f);
    }

    sumReal.assign ((size_t) sizes.numBins(), 0.0f);
    sumImag.assign ((size_t) sizes.numBins(), 0.0f);
    transform  = std::make_unique<RealTransform> (2 * sizes.partitionSize);
    newestSlot = 0;
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& channel : channels)
        for (auto* buffer : { &channel.frame, &channel.real, &channel.imag })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

    newestSlot = 0;
}

void PartitionedConvolver::beginBlock() noexcept
{
    newestSlot = (newestSlot + 1) % sizes.numPartitions;
}

void PartitionedConvolver::pushBlock (int channelIndex, const float* samples) noexcept
{
    auto& channel        = channels[(size_t) channelIndex];
    const auto blockSize = (size_t) sizes.partitionSize;
    const auto numBins   = (size_t) sizes.numBins();

    std::copy_n (channel.frame.data() + blockSize, blockSize, channel.frame.data());
    std::copy_n (samples, blockSize, channel.frame.data() + blockSize);

    std::copy (channel.frame.begin(), channel.frame.end(), transform->samples());
    transform->forward();

    const auto* bins = transform->bins();
    auto* re         = channel.real.data() + (size_t) newestSlot * numBins;
    auto* im         = channel.imag.data() + (size_t) newestSlot * numBins;
    for (size_t k = 0; k < numBins; ++k)
    {
        re[k] = bins[k].real();
        im[k] = bins[k].imag();
    }
}

void PartitionedConvolver::convolve (int channelIndex, const LinearPhaseKernel& kernel, float* output) noexcept
{
    const auto& channel = channels[(size_t) channelIndex];
    const auto numBins  = sizes.numBins();

    std::fill (sumReal.begin(), sumReal.end(), 0.0f);
    std::fill (sumImag.begin(), sumImag.end(), 0.0f);

    // Partition p of the kernel meets the block p blocks older than the newest.
    for (int p = 0; p < sizes.numPartitions; ++p)
    {
        const auto slot   = (size_t) ((newestSlot - p + sizes.numPartitions) % sizes.numPartitions);
        const auto offset = slot * (size_t) numBins;
        const auto part   = (size_t) p * (size_t) numBins;
        multiplyAdd (channel.real.data() + offset, channel.imag.data() + offset, kernel.real.data() + part,
                     kernel.imag.data() + part, sumReal.data(), sumImag.data(), numBins);
    }

    auto* bins = transform->bins();
    for (size_t k = 0; k < (size_t) numBins; ++k)
        bins[k] = { sumReal[k], sumImag[k] };

    transform->inverse();

    // Overlap-save: the first half of the frame is wrapped around, the second half is the newest block's output.
    std::copy_n (transform->samples() + sizes.partitionSize, (size_t) sizes.partitionSize, output);
}
} // namespace Tolvane
