/*
 * Convolves one or two channels block by block with kernels from the design thread and hands back
 * the dry input delayed to match. prepare or startInBackground sets up buffers and designs, and
 * setParameters passes on only changed settings. process collects input while it plays out the
 * last finished block, and each full block goes to processBlock, which also crossfades to new
 * kernels. collected and filtered share blockPosition, while the delay lines run on delayPosition.
 * A kernel must be current before process is called.
 */
#include "LinearPhaseFilter.h"

#include <cstring>

namespace Tolvane
{
namespace
{
bool sameBits (float a, float b) noexcept
{
    // Comparing bits lets a NaN equal itself, so a NaN setting does not ask for new kernels on
    // every call. 0.0 and -0.0 count as different, which costs at most a needless request.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// A setting missing from this comparison can change without new kernels being asked for, so any
// field that shapes the response belongs here.
bool sameResponse (const FilterParams& a, const FilterParams& b) noexcept
{
    return a.hpfEnabled == b.hpfEnabled && a.lpfEnabled == b.lpfEnabled && a.hpfSlope == b.hpfSlope
           && a.lpfSlope == b.lpfSlope && sameBits (a.hpfFreq, b.hpfFreq) && sameBits (a.lpfFreq, b.lpfFreq)
           && sameBits (a.hpfCurve, b.hpfCurve) && sameBits (a.lpfCurve, b.lpfCurve)
           && sameBits (a.resonance, b.resonance) && a.hpfPlacement == b.hpfPlacement
           && a.lpfPlacement == b.lpfPlacement;
}
} // namespace

LinearPhaseFilter::~LinearPhaseFilter()
{
    // Members are destroyed in reverse order of declaration, so the convolver would go before the
    // designs whose callback plans it.
    designs.stop();
}

void LinearPhaseFilter::prepare (double newSampleRate, const FilterParams& params, bool buildNow)
{
    const std::lock_guard<std::mutex> lock (lifecycle);
    // The callback given in startInBackground uses the convolver, so the designs are let go before
    // the sizes and buffers change.
    designs.release();
    sampleRate          = newSampleRate;
    sizes               = LinearPhaseSizes::forSampleRate (sampleRate);
    lastRequest         = params;
    // With buildNow the snapshot counts as requested and an identical setParameters call is
    // skipped. Without it nothing has been designed, so the first setParameters call must get
    // through even with the same values.
    requestedAny        = buildNow;
    lastRequestHadBands = false;

    if (buildNow)
    {
        allocateBuffers();
        // allocateBuffers drops any earlier transform, so the plan follows it. It comes before the
        // designs because a current kernel is what lets process run, and process needs the
        // transform.
        convolver.planTransform();
        designs.prepare (sampleRate, params);
    }
    else
    {
        // sizes is kept, so getLatencySamples still answers while nothing is allocated.
        freeBuffers();
    }

    reset();
}

void LinearPhaseFilter::startInBackground()
{
    // A host may prepare on its own thread while the message thread asks for this: a prepare under way will
    // have built what its snapshot needs, and the message thread asks again a moment later.
    const std::unique_lock<std::mutex> lock (lifecycle, std::try_to_lock);
    // The lock is tested first: without it another thread may be changing the rate and the
    // designs.
    if (! lock.owns_lock() || sampleRate <= 0.0 || designs.isRunning())
        return;

    // The audio thread reads these only once the design thread has handed it a kernel, which it does after this.
    if (delayLines[0].empty())
        allocateBuffers();

    // After release the buffers and the transform are still there, so a restart skips both the
    // allocation and the planning.
    designs.startInBackground (sampleRate, [this] { convolver.planTransform(); });
}

void LinearPhaseFilter::allocateBuffers()
{
    convolver.prepare (sizes, maxChannels);

    for (size_t channel = 0; channel < maxChannels; ++channel)
    {
        collected[channel].assign ((size_t) sizes.partitionSize, 0.0f);
        for (size_t output = 0; output < numOutputs; ++output)
            for (auto* buffer : { &filtered[output][channel], &fadeIn[output][channel] })
                buffer->assign ((size_t) sizes.partitionSize, 0.0f);

        // The line's length is the delay itself, as delayDry swaps each sample with the one stored
        // a full line earlier.
        delayLines[channel].assign ((size_t) sizes.latency(), 0.0f);
    }
}

void LinearPhaseFilter::freeBuffers()
{
    convolver = {};
    for (size_t channel = 0; channel < maxChannels; ++channel)
    {
        collected[channel]  = {};
        // An empty first delay line is also the sign by which startInBackground knows to allocate
        // again.
        delayLines[channel] = {};
        for (size_t output = 0; output < numOutputs; ++output)
            filtered[output][channel] = fadeIn[output][channel] = {};
    }
}

void LinearPhaseFilter::release()
{
    const std::lock_guard<std::mutex> lock (lifecycle);
    designs.stop();
}

void LinearPhaseFilter::reset() noexcept
{
    convolver.reset();
    for (size_t channel = 0; channel < maxChannels; ++channel)
    {
        for (auto* buffer : { &collected[channel], &delayLines[channel] })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

        // fadeIn needs no clearing, because convolveBlock fills it before crossfade reads it.
        for (auto& output : filtered)
            std::fill (output[channel].begin(), output[channel].end(), 0.0f);
    }

    filteredBandsSilent = true;
    filteredBandsWhole  = false;
    blockPosition = delayPosition = 0;
}

void LinearPhaseFilter::setParameters (const FilterParams& params, bool withRemovedBands) noexcept
{
    // Turning the removed bands on or off counts as a change even when the response stays the
    // same, since it needs a different set of kernels.
    if (requestedAny && withRemovedBands == lastRequestHadBands && sameResponse (params, lastRequest))
        return;

    lastRequest         = params;
    lastRequestHadBands = withRemovedBands;
    requestedAny        = true;
    designs.request (params, withRemovedBands);
}

bool LinearPhaseFilter::adoptNewestKernel() noexcept
{
    // While a control moves the designs never settle; any new kernel will do, the next ones crossfade in.
    if (designs.hasNewKernel())
    {
        // Tails already summed for the block being collected came from the old kernels, so this
        // belongs after a reset, which clears them.
        designs.takeNewKernel();
        return true;
    }

    return designs.isSettled() && designs.hasCurrentKernel();
}

void LinearPhaseFilter::process (float* left, float* right, float* dryLeft, float* dryRight, int numSamples,
                                 const SeparateOutputs& separate) noexcept
{
    jassert (isReady());

    const auto numChannels = right != nullptr ? 2 : 1;
    float* signal[]        = { left, right };
    const auto blockSize   = sizes.partitionSize;

    delayDry (dryLeft, 0, numSamples);
    if (numChannels == 2)
        delayDry (dryRight, 1, numSamples);
    // Both channels swap from the same position, so it moves only after the second. With a line of
    // 10 samples, position 7 and 6 new samples give 13 % 10 = 3.
    delayPosition = (int) (((size_t) delayPosition + (size_t) numSamples) % delayLines[0].size());

    for (int start = 0; start < numSamples;)
    {
        // A run stops at the block's end: with blocks of 512, position 500 and 64 samples to go,
        // it is 12, and the remaining 52 start the next block.
        const auto run = juce::jmin (numSamples - start, blockSize - blockPosition);

        // The samples going in take the places of the block that comes out one block later.
        for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
        {
            auto* samples = signal[channel] + start;
            // Filtering is in place, so the input is saved before the finished output overwrites
            // it.
            std::copy_n (samples, run, collected[channel].data() + blockPosition);
            std::copy_n (filtered[0][channel].data() + blockPosition, run, samples);

            if (separate.highPass[channel] != nullptr)
                std::copy_n (filtered[1][channel].data() + blockPosition, run, separate.highPass[channel] + start);
            if (separate.lowPass[channel] != nullptr)
                std::copy_n (filtered[2][channel].data() + blockPosition, run, separate.lowPass[channel] + start);
            if (separate.lowBand[channel] != nullptr)
                std::copy_n (filtered[lowBandSlot][channel].data() + blockPosition, run,
                             separate.lowBand[channel] + start);
            if (separate.highBand[channel] != nullptr)
                std::copy_n (filtered[highBandSlot][channel].data() + blockPosition, run,
                             separate.highBand[channel] + start);
        }

        start += run;
        blockPosition += run;

        if (blockPosition == blockSize)
        {
            processBlock (numChannels);
            blockPosition = 0;
        }
        else
        {
            accumulateTails (numChannels);
        }
    }
}

void LinearPhaseFilter::accumulateTails (int numChannels) noexcept
{
    // Spread over the block, so that by its last sample every partition but the first is summed and the block's
    // end is left with the transforms alone.
    const auto& kernels = designs.currentKernels();
    // The division rounds down: 513 bins at position 128 of 512 give 128. Bins still open at the
    // block's end are summed by completeOutput. The product is taken in 64 bits so that it cannot
    // overflow an int.
    const auto end      = (int) ((juce::int64) sizes.numBins() * blockPosition / sizes.partitionSize);

    convolver.accumulateTail (0, kernels.combined, numChannels, end);
    // These conditions match those in convolveBlock; a tail summed for an output that is not
    // completed there is thrown away by finishBlock.
    if (kernels.separate)
    {
        convolver.accumulateTail (1, kernels.highPass, numChannels, end);
        convolver.accumulateTail (2, kernels.lowPass, numChannels, end);
    }
    if (kernels.removedBands)
    {
        convolver.accumulateTail ((int) lowBandSlot, kernels.lowBand, numChannels, end);
        convolver.accumulateTail ((int) highBandSlot, kernels.highBand, numChannels, end);
    }
}

void LinearPhaseFilter::processBlock (int numChannels) noexcept
{
    const float* blocks[] = { collected[0].data(), collected[1].data() };
    // The newest block's spectrum must be in the history first, as every output's first partition
    // is multiplied with it.
    convolver.pushBlock (blocks, numChannels);
    convolveBlock (designs.currentKernels(), numChannels, filtered, filteredBandsSilent);
    filteredBandsWhole = designs.currentKernels().removedBands;

    // New kernels wait until the current ones have completed their outputs, because the tails
    // summed during the block belong to the current ones.
    if (designs.hasNewKernel())
    {
        const auto bandsWereSilent = filteredBandsSilent;
        // fadeIn may still hold bands from an earlier crossfade; false makes convolveBlock
        // overwrite them with silence if the new set has none.
        auto fadeInBandsSilent     = false;
        designs.takeNewKernel();
        // The first pass left the sums empty, so this one convolves the whole new kernels over the
        // same history.
        convolveBlock (designs.currentKernels(), numChannels, fadeIn, fadeInBandsSilent);

        // The removed bands fade only when there is something to fade from or to.
        const auto numFaded = bandsWereSilent && fadeInBandsSilent ? lowBandSlot : (size_t) numOutputs;
        for (size_t output = 0; output < numFaded; ++output)
            for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
                crossfade (filtered[output][channel], fadeIn[output][channel]);

        // A block fading out to silence still holds sound, so it counts as silent only when both
        // sides were. The next convolveBlock then clears it.
        filteredBandsSilent = bandsWereSilent && fadeInBandsSilent;
        filteredBandsWhole  = filteredBandsWhole && designs.currentKernels().removedBands;
    }

    // The history moves on only now, since both passes had to meet the same blocks.
    convolver.finishBlock();
}

void LinearPhaseFilter::crossfade (std::vector<float>& block, const std::vector<float>& towards) noexcept
{
    const auto blockSize = (int) block.size();
    // For a block of four the weights are 0.25, 0.5, 0.75 and 1, so the last sample is all new and
    // the next block, made by the new kernels alone, follows without a step.
    const auto step      = 1.0f / (float) blockSize;
    auto* out            = block.data();
    const auto* in       = towards.data();
    for (int i = 0; i < blockSize; ++i)
        out[i] += (in[i] - out[i]) * ((float) (i + 1) * step);
}

void LinearPhaseFilter::convolveBlock (const LinearPhaseKernelSet& kernels, int numChannels, BlockOutputs& outputs,
                                       bool& bandsSilent) noexcept
{
    const auto complete = [&] (size_t slot, const LinearPhaseKernel& kernel)
    {
        float* const channels[] = { outputs[slot][0].data(), outputs[slot][1].data() };
        convolver.completeOutput ((int) slot, kernel, channels, numChannels);
    };

    complete (0, kernels.combined);

    if (kernels.separate)
    {
        complete (1, kernels.highPass);
        complete (2, kernels.lowPass);
    }
    else
    {
        // Slots 1 and 2 are filled either way, so process can copy them without asking which
        // kernels were in.
        for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
        {
            const auto& both = outputs[0][channel];
            std::copy (both.begin(), both.end(), outputs[1][channel].begin());
            std::copy (both.begin(), both.end(), outputs[2][channel].begin());
        }
    }

    if (kernels.removedBands)
    {
        complete (lowBandSlot, kernels.lowBand);
        complete (highBandSlot, kernels.highBand);
    }
    else if (! bandsSilent)
    {
        // Cleared once, after which bandsSilent spares later blocks the work until bands are
        // convolved again.
        for (const auto slot : { lowBandSlot, highBandSlot })
            for (auto& band : outputs[slot])
                std::fill (band.begin(), band.end(), 0.0f);
    }

    bandsSilent = ! kernels.removedBands;
}

void LinearPhaseFilter::delayDry (float* samples, int channel, int numSamples) noexcept
{
    // The line must not be empty, or run would stay 0 and the loop would not end.
    auto& line      = delayLines[(size_t) channel];
    const auto size = (int) line.size();
    auto position   = delayPosition;

    for (int start = 0; start < numSamples;)
    {
        // With a line of 4 at position 3, three samples go as a run of 1 and then, from position
        // 0, a run of 2. Calls longer than the line go round it more than once.
        const auto run = juce::jmin (numSamples - start, size - position);
        std::swap_ranges (samples + start, samples + start + run, line.data() + position);
        start += run;
        position = (position + run) % size;
    }
}
} // namespace Tolvane
