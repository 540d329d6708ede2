#include "LinearPhaseFilter.h"

#include <cstring>

namespace Tolvane
{
namespace
{
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool sameResponse (const FilterParams& a, const FilterParams& b) noexcept
{
    return a.hpfEnabled == b.hpfEnabled && a.lpfEnabled == b.lpfEnabled && a.hpfSlope == b.hpfSlope
           && a.lpfSlope == b.lpfSlope && sameBits (a.hpfFreq, b.hpfFreq) && sameBits (a.lpfFreq, b.lpfFreq)
           && sameBits (a.hpfCurve, b.hpfCurve) && sameBits (a.lpfCurve, b.lpfCurve)
           && sameBits (a.resonance, b.resonance);
}
} // namespace

void LinearPhaseFilter::prepare (double sampleRate, const FilterParams& params, bool designNow)
{
    designs.prepare (sampleRate, params, designNow);
    lastRequest  = params;
    requestedAny = designNow;

    const auto& sizes = designs.getSizes();
    convolver.prepare (sizes, maxChannels);

    for (int channel = 0; channel < maxChannels; ++channel)
    {
        for (auto* buffer : { &collected[channel], &filtered[channel], &fadeIn[channel] })
            buffer->assign ((size_t) sizes.partitionSize, 0.0f);

        delayLines[channel].assign ((size_t) sizes.latency(), 0.0f);
    }

    reset();
}

void LinearPhaseFilter::release()
{
    designs.stop();
}

void LinearPhaseFilter::reset() noexcept
{
    convolver.reset();
    for (int channel = 0; channel < maxChannels; ++channel)
        for (auto* buffer : { &collected[channel], &filtered[channel], &delayLines[channel] })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

    blockPosition = delayPosition = 0;
}

void LinearPhaseFilter::setParameters (const FilterParams& params) noexcept
{
    if (requestedAny && sameResponse (params, lastRequest))
        return;

    lastRequest  = params;
    requestedAny = true;
    designs.request (params);
}

bool LinearPhaseFilter::adoptNewestKernel() noexcept
{
    if (designs.hasNewKernel())
        designs.takeNewKernel();

    return designs.isSettled();
}

void LinearPhaseFilter::process (float* left, float* right, float* dryLeft, float* dryRight, int numSamples) noexcept
{
    jassert (isPrepared());

    const auto numChannels = right != nullptr ? 2 : 1;
    float* signal[]        = { left, right };
    const auto blockSize   = designs.getSizes().partitionSize;

    delayDry (dryLeft, 0, numSamples);
    if (numChannels == 2)
        delayDry (dryRight, 1, numSamples);
    delayPosition = (int) (((size_t) delayPosition + (size_t) numSamples) % delayLines[0].size());

    for (int start = 0; start < numSamples;)
    {
        const auto run = juce::jmin (numSamples - start, blockSize - blockPosition);

        // The samples going in take the places of the block that comes out one block later.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = signal[channel] + start;
            std::copy_n (samples, run, collected[channel].data() + blockPosition);
            std::copy_n (filtered[channel].data() + blockPosition, run, samples);
        }

        start += run;
        blockPosition += run;

        if (blockPosition == blockSize)
        {
            processBlock (numChannels);
            blockPosition = 0;
        }
    }
}

void LinearPhaseFilter::processBlock (int numChannels) noexcept
{
    convolver.beginBlock();
    for (int channel = 0; channel < numChannels; ++channel)
    {
        convolver.pushBlock (channel, collected[channel].data());
        convolver.convolve (channel, designs.currentKernel(), filtered[channel].data());
    }

    if (! designs.hasNewKernel())
        return;

    designs.takeNewKernel();

    const auto blockSize = designs.getSizes().partitionSize;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        convolver.convolve (channel, designs.currentKernel(), fadeIn[channel].data());

        auto* out       = filtered[channel].data();
        const auto* in  = fadeIn[channel].data();
        const auto step = 1.0f / (float) blockSize;
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (float) (i + 1) * step;
            out[i]       = out[i] + (in[i] - out[i]) * t;
        }
    }
}

void LinearPhaseFilter::delayDry (float* samples, int channel, int numSamples) noexcept
{
    auto& line      = delayLines[channel];
    const auto size = (int) line.size();
    auto position   = delayPosition;

    for (int start = 0; start < numSamples;)
    {
        const auto run = juce::jmin (numSamples - start, size - position);
        std::swap_ranges (samples + start, samples + start + run, line.data() + position);
        start += run;
        position = (position + run) % size;
    }
}
} // namespace Tolvane
