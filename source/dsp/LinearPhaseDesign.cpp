#include "LinearPhaseDesign.h"

#include "DeltaMonitoring.h"

#include <algorithm>
#include <cmath>

namespace Tolvane
{
namespace
{
// At 44.1 and 48 kHz; twice as long at 88.2 and 96 kHz, and so on, so the lengths in time stay alike. Blocks of
// 8192 make 16 partitions: a quarter of the multiply-adds that 2048 needed, for 128 ms more latency; longer blocks
// save little more, as the transforms then cost as much as the multiply-adds, and make the block's end a larger spike.
constexpr int basePartitionSize = 8192;
constexpr int baseKernelLength  = 1 << 17;

// The outer share of each side that the window tapers to zero; the rest is left as designed.
constexpr double taperShare = 0.25;

// Partitions at the ends are left out of the convolution when what their taps add to the response moves no
// frequency's gain by more than 0.03 dB, or by -120 dB of full scale where the response is quieter than -70 dB:
// partitions that hold only the design's rounding noise (a few 1e-8 a tap) go, a ringing tail stays.
constexpr double leftOutShare    = 3.0e-3;
constexpr double leftOutAbsolute = 1.0e-6;

// The first guess at which partitions may go: those whose taps hold less energy than this, as the root of the
// sum of their squares, on each side.
constexpr double negligibleTapRms = 1.0e-6;

int rateScaleFor (double sampleRate) noexcept
{
    auto scale = 1;
    while ((double) scale * 48000.0 < sampleRate - 1.0 && scale < 16)
        scale *= 2;
    return scale;
}

void accumulateStagePower (const BiquadCoeffs& c, const double* cosW, const double* sinW, double* power,
                           int numBins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        // e^-jw and e^-2jw from the one angle: cos 2w = 2 cos^2 w - 1, sin 2w = 2 sin w cos w.
        const auto c1 = cosW[k], s1 = sinW[k];
        const auto c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;

        const auto numeratorRe   = c.b0 + c.b1 * c1 + c.b2 * c2;
        const auto numeratorIm   = c.b1 * s1 + c.b2 * s2;
        const auto denominatorRe = 1.0 + c.a1 * c1 + c.a2 * c2;
        const auto denominatorIm = c.a1 * s1 + c.a2 * s2;
        const auto denominator   = denominatorRe * denominatorRe + denominatorIm * denominatorIm;

        power[k] *= denominator < 1e-24 ? 1.0 : (numeratorRe * numeratorRe + numeratorIm * numeratorIm) / denominator;
    }
}
} // namespace

//==============================================================================
LinearPhaseSizes LinearPhaseSizes::forSampleRate (double sampleRate) noexcept
{
    const auto scale = rateScaleFor (sampleRate);

    LinearPhaseSizes sizes;
    sizes.partitionSize = basePartitionSize * scale;
    sizes.numPartitions = baseKernelLength / basePartitionSize;
    sizes.halfLength    = sizes.numPartitions * sizes.partitionSize / 2 - 1;
    return sizes;
}

void LinearPhaseKernel::allocate (const LinearPhaseSizes& sizes)
{
    real.assign ((size_t) sizes.numPartitions * (size_t) sizes.spectrumStride(), 0.0f);
    imag.assign (real.size(), 0.0f);
    firstPartition = endPartition = 0;
}

void LinearPhaseKernelSet::allocate (const LinearPhaseSizes& sizes)
{
    combined.allocate (sizes);
    highPass = lowPass = lowBand = highBand = {};
    separate = removedBands = false;
}

void LinearPhaseKernelSet::allocateSeparate (const LinearPhaseSizes& sizes)
{
    if (highPass.real.size() != combined.real.size())
        for (auto* kernel : { &highPass, &lowPass })
            kernel->allocate (sizes);
}

bool LinearPhaseKernelSet::needsSeparateFilters (const FilterParams& p) noexcept
{
    return p.hpfPlacement != StereoPlacement::Stereo || p.lpfPlacement != StereoPlacement::Stereo;
}

//==============================================================================
LinearPhaseDesigner::LinearPhaseDesigner (double rate)
    : sampleRate (rate > 0.0 ? rate : 44100.0),
      sizes (LinearPhaseSizes::forSampleRate (sampleRate))
{
    const auto kernelLength = sizes.numPartitions * sizes.partitionSize;
    gridSize                = 2 * kernelLength;

    const auto numBins = gridSize / 2 + 1;
    cosTable.resize ((size_t) numBins);
    sinTable.resize ((size_t) numBins);
    for (int k = 0; k < numBins; ++k)
    {
        const auto w         = juce::MathConstants<double>::twoPi * (double) k / (double) gridSize;
        cosTable[(size_t) k] = std::cos (w);
        sinTable[(size_t) k] = std::sin (w);
    }

    power.resize ((size_t) numBins);
    taps.assign ((size_t) kernelLength, 0.0f);

    const auto taperStart = (int) ((1.0 - taperShare) * (double) sizes.halfLength);
    window.resize ((size_t) sizes.halfLength + 1);
    for (int n = 0; n <= sizes.halfLength; ++n)
    {
        const auto t       = juce::jmax (0.0, (double) (n - taperStart) / (double) (sizes.halfLength + 1 - taperStart));
        window[(size_t) n] = (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * t));
    }

    gridTransform  = std::make_unique<RealTransform> (gridSize);
    blockTransform = std::make_unique<RealTransform> (2 * sizes.partitionSize);
}

const float* LinearPhaseDesigner::designTaps (const FilterParams& params) noexcept
{
    const auto centre = (size_t) sizes.halfLength;

    // With both filters off the kernel is the plain delay, exactly.
    if (! params.hpfEnabled && ! params.lpfEnabled)
    {
        std::fill (taps.begin(), taps.end(), 0.0f);
        taps[centre] = 1.0f;
        return taps.data();
    }

    samplePower (params);

    // A zero-phase (real, even) spectrum: its inverse transform is the impulse response centred on sample 0.
    const auto numBins = gridSize / 2 + 1;
    const auto scale   = 1.0 / (double) gridSize;
    auto* bins         = gridTransform->bins();
    for (int k = 0; k < numBins; ++k)
        bins[k] = { (float) (std::sqrt (power[(size_t) k]) * scale), 0.0f };

    gridTransform->inverse();
    const auto* grid = gridTransform->samples();

    for (size_t n = 0; n <= centre; ++n)
    {
        const auto tap   = grid[n] * window[n];
        taps[centre + n] = tap;
        taps[centre - n] = tap;
    }

    return taps.data();
}

void LinearPhaseDesigner::design (const FilterParams& params, LinearPhaseKernel& kernel) noexcept
{
    designTaps (params);
    partition (kernel);
}

void LinearPhaseDesigner::design (const FilterParams& params, bool withRemovedBands, LinearPhaseKernelSet& set) noexcept
{
    design (params, set.combined);
    set.separate = LinearPhaseKernelSet::needsSeparateFilters (params);

    if (set.separate)
    {
        auto highPassAlone       = params;
        highPassAlone.lpfEnabled = false;
        design (highPassAlone, set.highPass);

        auto lowPassAlone       = params;
        lowPassAlone.hpfEnabled = false;
        design (lowPassAlone, set.lowPass);
    }

    set.removedBands = withRemovedBands;
    if (withRemovedBands)
    {
        // Only delta monitoring needs them, so they take memory once it is first used.
        for (auto* band : { &set.lowBand, &set.highBand })
            if (band->real.empty())
                band->allocate (sizes);

        designRemovedBand (params, AuditionFocus::HighPass, set.lowBand);
        designRemovedBand (params, AuditionFocus::LowPass, set.highBand);
    }
}

void LinearPhaseDesigner::designRemovedBand (const FilterParams& params, AuditionFocus band,
                                             LinearPhaseKernel& kernel) noexcept
{
    // A filter that is off removes nothing.
    if (! (band == AuditionFocus::HighPass ? params.hpfEnabled : params.lpfEnabled))
    {
        std::fill (kernel.real.begin(), kernel.real.end(), 0.0f);
        std::fill (kernel.imag.begin(), kernel.imag.end(), 0.0f);
        kernel.firstPartition = kernel.endPartition = 0;
        return;
    }

    auto focused          = params;
    focused.auditionFocus = band;
    focused.bypass        = false;
    bool silent           = false;
    design (DeltaMonitoring::makeHeardParams (focused, true, silent), kernel);
}

void LinearPhaseDesigner::samplePower (const FilterParams& params) noexcept
{
    std::fill (power.begin(), power.end(), 1.0);

    auto addFilter = [this] (bool isHighPass, float frequency, FilterSlope slope, float curve, float resonance)
    {
        FilterSection section;
        section.prepare (sampleRate);
        section.updateCoefficients (isHighPass, frequency, slope, curve, resonance);
        multiplySectionPower (section);
    };

    if (params.hpfEnabled)
        addFilter (true, params.hpfFreq, params.hpfSlope, params.hpfCurve, params.resonance);

    if (params.lpfEnabled)
        addFilter (false, params.lpfFreq, params.lpfSlope, params.lpfCurve, params.resonance);
}

void LinearPhaseDesigner::multiplySectionPower (const FilterSection& section) noexcept
{
    for (int k = 0; k < section.numStages; ++k)
        accumulateStagePower (section.stages[(size_t) k].coeffs, cosTable.data(), sinTable.data(), power.data(),
                              (int) power.size());
}

void LinearPhaseDesigner::findHeldPartitions (LinearPhaseKernel& kernel) noexcept
{
    const auto blockSize = (size_t) sizes.partitionSize;
    const auto energy    = [&] (int p)
    {
        auto sum = 0.0;
        for (size_t n = (size_t) p * blockSize; n < (size_t) (p + 1) * blockSize; ++n)
            sum += (double) taps[n] * (double) taps[n];
        return sum;
    };

    const auto budget = negligibleTapRms * negligibleTapRms;
    auto first = 0, end = sizes.numPartitions;
    for (auto leftOut = 0.0; first < end && (leftOut += energy (first)) <= budget;)
        ++first;
    for (auto leftOut = 0.0; end > first && (leftOut += energy (end - 1)) <= budget;)
        --end;

    // A slow ring holds little energy a tap but adds up at its own frequency: the guess widens until the taps
    // left out pass the test on the response itself.
    while ((first > 0 || end < sizes.numPartitions) && ! leavesResponseIntact (first, end))
    {
        first = juce::jmax (0, first - 1);
        end   = juce::jmin (sizes.numPartitions, end + 1);
    }

    kernel.firstPartition = first;
    kernel.endPartition   = end;
}

bool LinearPhaseDesigner::leavesResponseIntact (int firstPartition, int endPartition) noexcept
{
    const auto heldStart = (size_t) (firstPartition * sizes.partitionSize);
    const auto heldEnd   = (size_t) (endPartition * sizes.partitionSize);
    if (heldStart >= heldEnd)
        return false;

    // The spectrum of the taps left out, on the design's grid, against the designed magnitude there.
    auto* samples = gridTransform->samples();
    std::fill_n (samples, gridSize, 0.0f);
    std::copy_n (taps.data(), heldStart, samples);
    std::copy (taps.data() + heldEnd, taps.data() + taps.size(), samples + heldEnd);
    gridTransform->forward();

    const auto* bins         = gridTransform->bins();
    const auto absoluteFloor = leftOutAbsolute * leftOutAbsolute;
    for (int k = 0; k <= gridSize / 2; ++k)
    {
        const auto error = (double) std::norm (bins[k]);
        if (error > juce::jmax (leftOutShare * leftOutShare * power[(size_t) k], absoluteFloor))
            return false;
    }

    return true;
}

void LinearPhaseDesigner::partition (LinearPhaseKernel& kernel) noexcept
{
    const auto blockSize = (size_t) sizes.partitionSize;
    const auto numBins   = (size_t) sizes.numBins();

    findHeldPartitions (kernel);

    // The convolution's inverse transform leaves its output 2 * blockSize times too large; the kernel takes it back.
    const auto scale = 1.0f / (float) (2 * blockSize);
    auto* samples    = blockTransform->samples();
    const auto* bins = blockTransform->bins();

    for (size_t p = 0; p < (size_t) sizes.numPartitions; ++p)
    {
        auto* re = kernel.real.data() + p * (size_t) sizes.spectrumStride();
        auto* im = kernel.imag.data() + p * (size_t) sizes.spectrumStride();
        if ((int) p < kernel.firstPartition || (int) p >= kernel.endPartition)
        {
            std::fill_n (re, numBins, 0.0f);
            std::fill_n (im, numBins, 0.0f);
            continue;
        }

        std::copy_n (taps.data() + p * blockSize, blockSize, samples);
        std::fill (samples + blockSize, samples + 2 * blockSize, 0.0f);
        blockTransform->forward();

        for (size_t k = 0; k < numBins; ++k)
        {
            re[k] = bins[k].real() * scale;
            im[k] = bins[k].imag() * scale;
        }
    }
}
} // namespace Tolvane
