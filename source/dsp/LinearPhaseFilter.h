#pragma once

#include "KernelDesignThread.h"
#include "PartitionedConvolver.h"

#include <array>
#include <mutex>
#include <vector>

namespace Tolvane
{
/** Both filters as one zero-phase FIR, for one or two channels: the input collected into blocks, each block
    convolved with the current kernels, and the input delayed by the same latency for whatever compares
    against it. New kernels are crossfaded in over one block. */
class LinearPhaseFilter
{
public:
    LinearPhaseFilter() = default;

    /** Stops the background designs first: they may be preparing this filter's convolution. */
    ~LinearPhaseFilter();

    /** Where each filter's output alone goes, for filters placed apart, and the band each filter removes, for
        delta monitoring; null pointers when not wanted. */
    struct SeparateOutputs
    {
        float* highPass[2];
        float* lowPass[2];
        float* lowBand[2];
        float* highBand[2];
    };

    /** Sets the rate. With buildNow it allocates, designs the kernels for a snapshot and starts the background
        designs before it returns; otherwise it frees everything and nothing runs until startInBackground. */
    void prepare (double sampleRate, const FilterParams& params, bool buildNow = true);

    /** Allocates the audio's buffers and starts the background designs, which allocate for themselves and then
        design what setParameters asks for; does nothing when they run already or before prepare. Message thread. */
    void startInBackground();

    /** Stops the background designs. */
    void release();

    /** Clears the history, the block being collected and the delayed input. */
    void reset() noexcept;

    /** Takes a snapshot; a change to the response asks for new kernels, with the removed bands when delta
        monitoring wants them. Audio thread. */
    void setParameters (const FilterParams& params, bool withRemovedBands = false) noexcept;

    /** Filters left and right in place through both filters and replaces dryLeft and dryRight by the input
        latency samples ago. The right pair may be null for one channel. With separate outputs, each filter's
        output alone is written there too (both filters' output while kernels for them are not yet in), and
        each removed band (silence while kernels for them are not yet in). */
    void process (float* left, float* right, float* dryLeft, float* dryRight, int numSamples,
                  const SeparateOutputs& separate = {}) noexcept;

    /** The delay of the output behind the input, in samples. */
    int getLatencySamples() const noexcept { return sizes.latency(); }

    /** True once a kernel is in and process may be called; audio thread. */
    bool isReady() const noexcept { return designs.hasCurrentKernel(); }

    /** Makes waiting kernels current at once, without a crossfade (for a start from silence); true when there
        were any, or the current ones are the newest settings'. Audio thread. */
    bool adoptNewestKernel() noexcept;

    /** True when the block coming out holds the removed bands whole, not silence or a fade into them. */
    bool areRemovedBandsWhole() const noexcept { return filteredBandsWhole; }

    /** True when the newest settings are the kernels being heard (tests, the renderer). */
    bool isSettled() const noexcept { return designs.isSettled(); }

private:
    static constexpr int maxChannels = 2;
    // Both filters, the high-pass alone, the low-pass alone, the band the high-pass removes, the low-pass's.
    static constexpr int numOutputs     = 5;
    static constexpr size_t lowBandSlot = 3, highBandSlot = 4;

    using BlockOutputs = std::array<std::array<std::vector<float>, maxChannels>, numOutputs>;

    void allocateBuffers();
    void freeBuffers();
    void accumulateTails (int numChannels) noexcept;
    void processBlock (int numChannels) noexcept;

    /** bandsSilent says whether the outputs' removed bands are silence already, and is kept up to date. */
    void convolveBlock (const LinearPhaseKernelSet& kernels, int numChannels, BlockOutputs& outputs,
                        bool& bandsSilent) noexcept;

    /** Crossfades a block from what it holds to another over its length, in place. */
    static void crossfade (std::vector<float>& block, const std::vector<float>& towards) noexcept;

    /** Swaps a channel's samples with the delay line's, from the position the block starts at. */
    void delayDry (float* samples, int channel, int numSamples) noexcept;

    std::mutex lifecycle; // prepare, startInBackground and release, which may come from two threads; never audio
    double sampleRate = 0.0;
    LinearPhaseSizes sizes;
    KernelDesignThread designs;
    PartitionedConvolver convolver;
    FilterParams lastRequest;
    bool requestedAny = false, lastRequestHadBands = false;

    std::array<std::vector<float>, maxChannels> collected;
    BlockOutputs filtered, fadeIn;
    bool filteredBandsSilent = true, filteredBandsWhole = false;
    std::array<std::vector<float>, maxChannels> delayLines;
    int blockPosition = 0, delayPosition = 0;
};
} // namespace Tolvane
