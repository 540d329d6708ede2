/*
 * Checks a transform that handles two real signals at once against RealTransform, which handles
 * one. Noise goes forward through both, and the spectra must agree bin by bin; the reference
 * spectra then go through the inverse, which must return the noise multiplied by the transform
 * size. Taking the reference spectra as the inverse's input keeps an error in the forward
 * direction from hiding one in the inverse. The suite repeats for each SIMD target that can run
 * here.
 */
#include "dsp/PairedTransform.h"
#include "dsp/RealTransform.h"
#include "support/SimdTargetTest.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace Tolvane;
using Testing::SimdTargetTest;

struct Spectrum
{
    std::vector<float> real, imag;

    explicit Spectrum (int numBins) : real ((size_t) numBins), imag ((size_t) numBins) {}
    // The pointers lead into this object's vectors, so they hold only while the Spectrum lives and
    // its vectors keep their size.
    SplitSpectrum split() { return { real.data(), imag.data() }; }
};

// A given seed gives the same samples in each run, from -0.5 up to but not including 0.5.
std::vector<float> noise (int size, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) size);
    for (auto& s : samples)
        s = random.nextFloat() - 0.5f;
    return samples;
}

Spectrum realSpectrum (const std::vector<float>& samples)
{
    RealTransform transform ((int) samples.size());
    std::copy (samples.begin(), samples.end(), transform.samples());
    transform.forward();

    // A real signal needs only the bins from zero to half the size, both included: size 6 gives 4
    // bins.
    Spectrum spectrum (transform.getSize() / 2 + 1);
    for (size_t k = 0; k < spectrum.real.size(); ++k)
    {
        spectrum.real[k] = transform.bins()[k].real();
        spectrum.imag[k] = transform.bins()[k].imag();
    }
    return spectrum;
}

void expectSameSpectrum (const Spectrum& actual, const Spectrum& expected, int size)
{
    // Each bin sums size samples of up to 0.5: rounding stays far below a millionth of that.
    const auto tolerance = 1e-6f * (float) size;
    for (size_t k = 0; k < expected.real.size(); ++k)
    {
        ASSERT_NEAR (actual.real[k], expected.real[k], tolerance) << "bin " << k;
        ASSERT_NEAR (actual.imag[k], expected.imag[k], tolerance) << "bin " << k;
    }
}

// The inverse doesn't divide by the size, so the expected sample is multiplied by it, and the
// tolerance grows with it too. Output sample n belongs to signal sample start + n.
void expectScaledSignal (const std::vector<float>& actual, const std::vector<float>& signal, int start, int size)
{
    for (size_t n = 0; n < actual.size(); ++n)
        ASSERT_NEAR (actual[n], signal[(size_t) start + n] * (float) size, 1e-5f * (float) size) << "sample " << n;
}

class PairedTransformOnTarget : public SimdTargetTest
{
};

// Sizes whose halves leave the vector loops a remainder of every length, and one of the convolution's.
TEST_P (PairedTransformOnTarget, GivesEachSignalItsOwnSpectrumAndEachSpectrumItsOwnSignal)
{
    for (const auto size : { 6, 70, 134, 16384 })
    {
        SCOPED_TRACE (size);
        const auto first = noise (size, 1), second = noise (size, 2);
        auto expectedFirst = realSpectrum (first), expectedSecond = realSpectrum (second);

        PairedTransform transform (size);
        Spectrum firstSpectrum (transform.numBins()), secondSpectrum (transform.numBins());
        transform.forward (first.data(), second.data(), firstSpectrum.split(), secondSpectrum.split());
        expectSameSpectrum (firstSpectrum, expectedFirst, size);
        expectSameSpectrum (secondSpectrum, expectedSecond, size);

        // One signal alone: the other is silence, and its spectrum need not be kept.
        Spectrum alone (transform.numBins());
        transform.forward (first.data(), nullptr, alone.split(), {});
        expectSameSpectrum (alone, expectedFirst, size);

        // Asking for the second half only shows that start is honoured: for size 70 the outputs
        // hold samples 35 to 69.
        const auto start = size / 2, length = size - start;
        std::vector<float> firstOut ((size_t) length), secondOut ((size_t) length);
        transform.inverse (expectedFirst.split(), expectedSecond.split(), start, length, firstOut.data(),
                           secondOut.data());
        expectScaledSignal (firstOut, first, start, size);
        expectScaledSignal (secondOut, second, start, size);

        // The second signal's spectrum now takes the first place, with an empty split and a null
        // output for the absent partner.
        transform.inverse (expectedSecond.split(), {}, start, length, secondOut.data(), nullptr);
        expectScaledSignal (secondOut, second, start, size);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryTarget, PairedTransformOnTarget, testing::ValuesIn (Testing::runnableSimdTargets()),
                          Testing::SimdTargetNamer());
} // namespace
