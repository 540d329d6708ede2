/*
 * Convolves blocks of samples with partitioned kernels by multiplying and summing spectra. For
 * each block, accumulateTail may run any number of times, then pushBlock stores the newest
 * spectrum, completeOutput finishes and transforms each wanted output, and finishBlock moves on.
 * The spectra sit in a ring addressed through upcomingSlot, and each output's sum records how far
 * its tail has got. prepare and planTransform must both have run before pushBlock.
 */
#include "PartitionedConvolver.h"

namespace Tolvane
{
void PartitionedConvolver::prepare (const LinearPhaseSizes& newSizes, int numChannels)
{
    sizes = newSizes;

    const auto numBins     = (size_t) sizes.numBins();
    const auto spectraSize = (size_t) sizes.numPartitions * (size_t) sizes.spectrumStride();
    channels.resize ((size_t) juce::jlimit (1, maxChannels, numChannels));
    for (auto& channel : channels)
    {
        channel.frame.assign (2 * (size_t) sizes.partitionSize, 0.0f);
        channel.real.assign (spectraSize, 0.0f);
        channel.imag.assign (spectraSize, 0.0f);
    }

    for (auto& sum : sums)
        for (size_t c = 0; c < channels.size(); ++c)
        {
            sum.real[c].assign (numBins, 0.0f);
            sum.imag[c].assign (numBins, 0.0f);
        }

    // accumulate adds at most one term per partition, so it never has to allocate.
    terms.resize ((size_t) sizes.numPartitions);
    transform.reset();
    reset();
}

void PartitionedConvolver::planTransform()
{
    // A transform covers two blocks, the previous and the newest. One of the right size is kept,
    // which avoids measuring again.
    if (transform == nullptr || transform->getSize() != 2 * sizes.partitionSize)
        transform = std::make_unique<PairedTransform> (2 * sizes.partitionSize);
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& channel : channels)
        for (auto* buffer : { &channel.frame, &channel.real, &channel.imag })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

    for (auto& sum : sums)
    {
        clear (sum);
        sum.completed = false;
    }

    // Every slot is silent now, so the ring can start anywhere.
    upcomingSlot = 0;
}

void PartitionedConvolver::accumulate (Sum& sum, const LinearPhaseKernel& kernel, int numChannels, int firstPartition,
                                       int endPartition, int firstBin, int endBin) noexcept
{
    const auto stride = (size_t) sizes.spectrumStride();
    numChannels       = juce::jmin (numChannels, (int) channels.size());

    SplitSpectrum totals[maxChannels];
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        totals[c] = { sum.real[c].data(), sum.imag[c].data() };

    // Partition p of the kernel meets the block p blocks older than the upcoming one.
    auto numTerms = 0;
    // Partitions outside the kernel's own range are skipped; when none remain, the totals stay as
    // they are.
    for (auto p = juce::jmax (firstPartition, kernel.firstPartition);
         p < juce::jmin (endPartition, kernel.endPartition); ++p)
    {
        // Adding numPartitions keeps the index from going negative: with 8 partitions, upcoming
        // slot 2 and p = 5, the slot is (2 - 5 + 8) % 8 = 5.
        const auto slot   = (size_t) ((upcomingSlot - p + sizes.numPartitions) % sizes.numPartitions);
        const auto offset = slot * stride;
        const auto part   = (size_t) p * stride;

        auto& term = terms[(size_t) numTerms++];
        term.hReal = kernel.real.data() + part;
        term.hImag = kernel.imag.data() + part;
        for (size_t c = 0; c < (size_t) numChannels; ++c)
            term.x[c] = { channels[c].real.data() + offset, channels[c].imag.data() + offset };
    }

    if (numTerms > 0)
        multiplyAccumulate (terms.data(), numTerms, totals, numChannels, firstBin, endBin);
}

void PartitionedConvolver::accumulateTail (int output, const LinearPhaseKernel& kernel, int numChannels, int endBin) noexcept
{
    auto& sum = sums[(size_t) output];
    endBin    = juce::jmin (endBin, sizes.numBins());
    // Bins below binsSummed are already in, and adding them twice would double them. With 128
    // summed, an endBin of 256 adds bins 128 to 255.
    if (endBin <= sum.binsSummed)
        return;

    // Starts at partition 1, because partition 0 needs the block still being collected. All calls
    // for one block must bring the same kernel, or the sum would mix two responses.
    accumulate (sum, kernel, numChannels, 1, sizes.numPartitions, sum.binsSummed, endBin);
    sum.binsSummed = endBin;
}

void PartitionedConvolver::pushBlock (const float* const* samples, int numChannels) noexcept
{
    const auto blockSize = (size_t) sizes.partitionSize;
    // This slot holds the oldest block, which no tail partition reads, so it can be overwritten.
    const auto offset    = (size_t) upcomingSlot * (size_t) sizes.spectrumStride();
    numChannels          = juce::jmin (numChannels, (int) channels.size());

    SplitSpectrum spectra[maxChannels];
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto& channel = channels[c];
        // The newest block moves to the front to become the previous one before the new samples
        // take its place.
        std::copy_n (channel.frame.data() + blockSize, blockSize, channel.frame.data());
        std::copy_n (samples[c], blockSize, channel.frame.data() + blockSize);
        spectra[c] = { channel.real.data() + offset, channel.imag.data() + offset };
    }

    transform->forward (channels[0].frame.data(), numChannels > 1 ? channels[1].frame.data() : nullptr, spectra[0],
                        spectra[1]);
}

void PartitionedConvolver::completeOutput (int output, const LinearPhaseKernel& kernel, float* const* outputs,
                                           int numChannels) noexcept
{
    auto& sum   = sums[(size_t) output];
    numChannels = juce::jmin (numChannels, (int) channels.size());

    // Picks up whatever bins accumulateTail has not reached, which is all of them if it was not
    // called for this block.
    accumulateTail (output, kernel, numChannels, sizes.numBins());
    accumulate (sum, kernel, numChannels, 0, 1, 0, sizes.numBins());

    SplitSpectrum totals[maxChannels];
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        totals[c] = { sum.real[c].data(), sum.imag[c].data() };

    // Overlap-save: the first half of the frame is wrapped around, the second half is the newest block's output.
    transform->inverse (totals[0], totals[1], sizes.partitionSize, sizes.partitionSize, outputs[0],
                        numChannels > 1 ? outputs[1] : nullptr);

    // With the sum and binsSummed back at zero, a second call in the same block starts over with a
    // whole kernel and does not add to the first result.
    clear (sum);
    sum.completed = true;
}

void PartitionedConvolver::clear (Sum& sum) noexcept
{
    for (size_t c = 0; c < channels.size(); ++c)
    {
        std::fill (sum.real[c].begin(), sum.real[c].end(), 0.0f);
        std::fill (sum.imag[c].begin(), sum.imag[c].end(), 0.0f);
    }
    sum.binsSummed = 0;
}

void PartitionedConvolver::finishBlock() noexcept
{
    // Wraps round, so with 8 partitions slot 7 is followed by slot 0. Tails for the next block
    // must wait until this has moved.
    upcomingSlot = (upcomingSlot + 1) % sizes.numPartitions;
    for (auto& sum : sums)
    {
        // An output that was not completed this block starts afresh: its sum belonged to the block just gone.
        if (! sum.completed && sum.binsSummed > 0)
            clear (sum);
        // The flag covers one block only; left set, it would keep a stale tail from being cleared
        // at the next block's end.
        sum.completed = false;
    }
}
} // namespace Tolvane
