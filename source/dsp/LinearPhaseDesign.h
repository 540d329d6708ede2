#pragma once

#include "FilterParams.h"
#include "FilterSection.h"
#include "RealTransform.h"

#include <memory>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** The fixed shape of the linear-phase filter at one sample rate: its taps, the convolution's blocks and the
    latency they add up to. Every setting at a rate gets the same shape, so the latency never moves with a knob. */
struct LinearPhaseSizes
{
    int partitionSize = 0; // samples per convolution block
    int numPartitions = 0;
    int halfLength    = 0; // taps either side of the centre tap

    /** The shape at a sample rate: long enough for a Brickwall or a resonant 96 dB/oct at 20 Hz. */
    static LinearPhaseSizes forSampleRate (double sampleRate) noexcept;

    int numTaps() const noexcept { return 2 * halfLength + 1; }
    int numBins() const noexcept { return partitionSize + 1; }

    /** Floats from one partition's spectrum to the next, and from one block's to the next in the history: the
        bins padded so that the partitions summed together do not fall on the same cache sets, as they would
        (a quarter slower) a few bytes past a multiple of the page size apart. */
    int spectrumStride() const noexcept { return (numBins() + 15) / 16 * 16 + 16; }

    /** The centre tap's delay plus one block of buffering. */
    int latency() const noexcept { return halfLength + partitionSize; }
};

//==============================================================================
/** One kernel's partitions as spectra (bins of a transform twice the block size, scaled by its inverse's
    1 / size), real and imaginary parts apart so that the convolution's multiply-adds vectorise. */
struct LinearPhaseKernel
{
    std::vector<float> real, imag; // partition p's bin k at p * spectrumStride + k

    // The partitions that hold the response; those outside are zero, and the convolution skips them. A gentle
    // or high cutoff needs only the few around the centre tap.
    int firstPartition = 0, endPartition = 0;

    void allocate (const LinearPhaseSizes& sizes);
};

/** The kernels one snapshot needs. Filters placed apart (mid, side, left or right) act on different parts of
    the signal, so besides both filters in one there is each filter alone, all centred on the same tap. Delta
    monitoring adds the band each filter removes, as the zero-latency mode hears it. */
struct LinearPhaseKernelSet
{
    LinearPhaseKernel combined, highPass, lowPass;
    LinearPhaseKernel lowBand, highBand; // what the high-pass and the low-pass remove
    bool separate     = false;           // highPass and lowPass hold designs
    bool removedBands = false;           // lowBand and highBand hold designs

    /** Allocates the combined kernel; each filter's own when allocateSeparate asks, the removed bands when the
        designer first needs them. */
    void allocate (const LinearPhaseSizes& sizes);

    /** Allocates each filter's own kernel, when not done yet. */
    void allocateSeparate (const LinearPhaseSizes& sizes);

    /** True when a snapshot places a filter anywhere but on the whole stereo signal. */
    static bool needsSeparateFilters (const FilterParams& params) noexcept;
};

//==============================================================================
/** Designs the zero-phase FIR that realises the magnitude of a filter snapshot: the magnitude sampled on a
    fine grid, turned into its even impulse response, windowed at the ends and cut into the convolution's
    partitions. Allocates only in its constructor and for a set's first removed bands; one designer serves one
    thread. */
class LinearPhaseDesigner
{
public:
    explicit LinearPhaseDesigner (double sampleRate);

    const LinearPhaseSizes& getSizes() const noexcept { return sizes; }

    /** The taps for a snapshot (bypass ignored), centre tap at halfLength; numTaps values. */
    const float* designTaps (const FilterParams& params) noexcept;

    /** Designs a snapshot's taps and writes them into a kernel allocated for this designer's sizes. */
    void design (const FilterParams& params, LinearPhaseKernel& kernel) noexcept;

    /** Designs the kernels a snapshot needs into a set allocated for this designer's sizes, with the removed
        bands when delta monitoring wants them (allocating them the first time). */
    void design (const FilterParams& params, bool withRemovedBands, LinearPhaseKernelSet& set) noexcept;

    /** The squared magnitude the taps are designed from at a grid bin (bin k at k * rate / gridSize Hz). */
    double designedPowerAt (int bin) const noexcept { return power[(size_t) bin]; }

    int getGridSize() const noexcept { return gridSize; }

private:
    void samplePower (const FilterParams& params) noexcept;
    void multiplySectionPower (const FilterSection& section) noexcept;
    void partition (LinearPhaseKernel& kernel) noexcept;
    void findHeldPartitions (LinearPhaseKernel& kernel) noexcept;
    bool leavesResponseIntact (int firstPartition, int endPartition) noexcept;
    void designRemovedBand (const FilterParams& params, AuditionFocus band, LinearPhaseKernel& kernel) noexcept;

    double sampleRate = 44100.0;
    LinearPhaseSizes sizes;
    int gridSize = 0;

    std::vector<double> cosTable, sinTable; // of each grid bin's angle
    std::vector<double> power;              // squared magnitude per grid bin
    std::vector<float> window;              // one side's taper, from the centre out
    std::vector<float> taps;
    std::unique_ptr<RealTransform> gridTransform, blockTransform;
};
} // namespace Tolvane
