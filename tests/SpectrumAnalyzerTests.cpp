/*
 * Tests the analyser through its push, update and read cycle. Samples pushed by a test wait in a
 * FIFO until update() drains them into a history of the newest fftSize samples and transforms that
 * history into magnitude bins. One group of tests feeds known signals and checks the bins, partly
 * against an independently computed transform. The other feeds consecutive numbers, so the history
 * itself reveals which samples were kept, dropped or shifted. Reads follow an update, since
 * pushing alone only raises the waiting count.
 */
#include "dsp/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using Tolvane::SpectrumAnalyzer;

constexpr double sampleRate = 48000.0;

/** The analyser holds some 160 kB of buffers: keep it off the stack. */
class SpectrumAnalyzerTest : public ::testing::Test
{
protected:
    /** Pushes samples numbered from `next` upwards (mono), so the history shows which samples it kept. */
    void pushCounting (int numSamples)
    {
        // The counter advances for every generated sample, including those a full FIFO refuses.
        // After a drop, the history therefore no longer ends at next - 1. Floats hold whole
        // numbers exactly up to 2^24, far above the counts reached here, so exact comparison is
        // valid.
        std::vector<float> samples ((size_t) numSamples);
        for (auto& s : samples)
            s = (float) next++;
        analyzer->pushStereo (samples.data(), nullptr, numSamples);
    }

    // Requires the whole history to be consecutive numbers starting at `oldest`. The ASSERT leaves
    // only this helper at the first mismatch; the calling test carries on.
    void expectHistoryCounts (float oldest, const char* what)
    {
        const auto* history = analyzer->getHistory();
        for (int i = 0; i < SpectrumAnalyzer::fftSize; ++i)
            ASSERT_EQ (history[i], oldest + (float) i) << what << ", history index " << i;
    }

    // GoogleTest builds a new fixture for each test, so every test begins with a new analyser and
    // a count of zero.
    std::unique_ptr<SpectrumAnalyzer> analyzer = std::make_unique<SpectrumAnalyzer>();
    long next                                  = 0;
};

std::vector<float> sine (double frequency, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * frequency * i / sampleRate);
    return samples;
}

//==============================================================================
TEST_F (SpectrumAnalyzerTest, AFullScaleSineOnABinReadsAboutOneInThatBin)
{
    // A whole number of cycles fits the transform: 1000 * 48000 / 8192 = 5859.375 Hz. Any other
    // frequency would spread energy over more bins and lower the peak.
    const auto frequency = 1000.0 * sampleRate / SpectrumAnalyzer::fftSize;
    const auto left      = sine (frequency, SpectrumAnalyzer::fftSize);
    // Identical channels average to the same signal, so the amplitude stays 1.
    analyzer->pushStereo (left.data(), left.data(), (int) left.size());
    analyzer->update (sampleRate);

    const auto* bins = analyzer->getSpectrumBins();
    EXPECT_NEAR (bins[1000], 1.0f, 0.01f);
    EXPECT_NEAR (bins[999], 0.5f, 0.01f) << "the Hann window's neighbouring bins";
    EXPECT_NEAR (bins[1001], 0.5f, 0.01f);

    for (int k = 0; k <= SpectrumAnalyzer::numBins; ++k)
    {
        // The peak and its direct neighbours are checked above; bins 998 and 1002 are exempt,
        // leaving room for the window's edge.
        if (std::abs (k - 1000) > 2)
        {
            ASSERT_LT (bins[k], 1.0e-3f) << "bin " << k;
        }
    }
}

// The bins are the magnitudes of the full-length transform of the windowed history, scaled, at DC, Nyquist
// and everywhere between.
TEST_F (SpectrumAnalyzerTest, BinsAreTheMagnitudesOfTheFullLengthTransformOfTheWindowedHistory)
{
    // The fixed seed gives the same noise on each run.
    juce::Random random (5);
    std::vector<float> samples (SpectrumAnalyzer::fftSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f + 0.5f * (random.nextFloat() * 2.0f - 1.0f) + ((i & 1) != 0 ? 0.2f : -0.2f); // DC and Nyquist too
    analyzer->pushStereo (samples.data(), nullptr, (int) samples.size());
    analyzer->update (sampleRate);

    // The in-place JUCE transform needs twice fftSize floats, with the input in the first half.
    std::vector<float> reference (2 * SpectrumAnalyzer::fftSize, 0.0f);
    std::copy (samples.begin(), samples.end(), reference.begin());
    juce::dsp::WindowingFunction<float> (SpectrumAnalyzer::fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f)
        .multiplyWithWindowingTable (reference.data(), SpectrumAnalyzer::fftSize);
    // Copied before the transform overwrites its input, because the direct sum below needs the
    // windowed samples.
    const std::vector<float> windowed (reference.begin(), reference.begin() + SpectrumAnalyzer::fftSize);
    juce::dsp::FFT (SpectrumAnalyzer::fftOrder).performFrequencyOnlyForwardTransform (reference.data(), false);

    const auto* bins = analyzer->getSpectrumBins();
    // The tolerance pairs an absolute floor for tiny bins with a relative part for large ones.
    for (int k = 0; k <= SpectrumAnalyzer::numBins; ++k)
        ASSERT_NEAR (bins[k], reference[(size_t) k] / 4096.0f, 2.0e-6f + 1.0e-4f * reference[(size_t) k] / 4096.0f)
            << "bin " << k;

    // And a few bins against the transform's definition, summed in double, whatever engine the FFT runs on.
    for (const auto k : { 0, 1, 1000, 2731, SpectrumAnalyzer::numBins })
    {
        std::complex<double> sum;
        for (int n = 0; n < SpectrumAnalyzer::fftSize; ++n)
            sum += (double) windowed[(size_t) n]
                   * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * n / SpectrumAnalyzer::fftSize);
        EXPECT_NEAR (bins[k], std::abs (sum) / 4096.0, 2.0e-6 + 1.0e-5 * std::abs (sum) / 4096.0) << "bin " << k;
    }

    // Guards against both ends passing merely by being near zero: the 0.3 offset should give about
    // 0.6 at DC, the alternating 0.2 about 0.4 at Nyquist.
    EXPECT_GT (bins[0], 0.1f);
    EXPECT_GT (bins[SpectrumAnalyzer::numBins], 0.05f);
}

TEST_F (SpectrumAnalyzerTest, StereoInAntiPhaseShowsAnEmptySpectrum)
{
    const auto left = sine (3000.0, 10000, 0.8f);
    auto right      = left;
    for (auto& s : right)
        s = -s;

    // Each pair cancels exactly, which is why the bins can be compared with zero without a
    // tolerance.
    analyzer->pushStereo (left.data(), right.data(), (int) left.size());
    analyzer->update (sampleRate);

    EXPECT_EQ (analyzer->getNumWaiting(), 0);
    for (int k = 0; k <= SpectrumAnalyzer::numBins; ++k)
        ASSERT_EQ (analyzer->getSpectrumBins()[k], 0.0f) << "bin " << k;
}

TEST_F (SpectrumAnalyzerTest, AFullFifoStores16383SamplesAndDropsTheRest)
{
    pushCounting (20000);
    EXPECT_EQ (analyzer->getNumWaiting(), SpectrumAnalyzer::fifoCapacity - 1);

    pushCounting (100);
    EXPECT_EQ (analyzer->getNumWaiting(), SpectrumAnalyzer::fifoCapacity - 1) << "a full FIFO drops the whole push";

    analyzer->update (sampleRate);
    EXPECT_EQ (analyzer->getNumWaiting(), 0);
    // Samples 0 to 16382 were stored, so the history runs from 8191 to 16382.
    expectHistoryCounts (16383.0f - 8192.0f, "the newest 8192 of the stored samples");
}

TEST_F (SpectrumAnalyzerTest, NewSamplesShiftTheHistoryAndAreTransformedAgain)
{
    pushCounting (SpectrumAnalyzer::fftSize);
    analyzer->update (sampleRate);
    expectHistoryCounts (0.0f, "first frame");
    // Copied so that later updates cannot change the values being compared. The range stops before
    // the Nyquist bin at index numBins.
    const std::vector<float> firstBins (analyzer->getSpectrumBins(),
                                        analyzer->getSpectrumBins() + SpectrumAnalyzer::numBins);

    pushCounting (100);
    analyzer->update (sampleRate);
    expectHistoryCounts (100.0f, "after 100 new samples");
    const std::vector<float> secondBins (analyzer->getSpectrumBins(),
                                         analyzer->getSpectrumBins() + SpectrumAnalyzer::numBins);
    EXPECT_NE (secondBins, firstBins) << "the shifted history is transformed again";

    pushCounting (9000);
    analyzer->update (sampleRate);
    // The push holds samples 8292 to 17291; 9000 - 8192 = 808 of them do not fit, so the oldest
    // kept is 9100.
    expectHistoryCounts (8292.0f + 808.0f, "after 9000 new samples the oldest 808 are discarded");

    const std::vector<float> thirdBins (analyzer->getSpectrumBins(),
                                        analyzer->getSpectrumBins() + SpectrumAnalyzer::numBins);
    analyzer->update (sampleRate);
    const std::vector<float> unchanged (analyzer->getSpectrumBins(),
                                        analyzer->getSpectrumBins() + SpectrumAnalyzer::numBins);
    EXPECT_EQ (unchanged, thirdBins) << "an update with nothing waiting keeps the last frame";
}

TEST_F (SpectrumAnalyzerTest, TheHistoryStaysInOrderWhileTheFifoWrapsAround)
{
    // Odd sizes make the FIFO hand out split regions on both sides.
    for (const auto size : { 8192, 5000, 7001, 3333, 8192, 1, 6999, 12000, 4097 })
    {
        // Every size fits the emptied FIFO, so nothing is dropped and `next` stays in step with
        // the history. The first push of 8192 fills it completely.
        pushCounting (size);
        analyzer->update (sampleRate);
        expectHistoryCounts ((float) (next - SpectrumAnalyzer::fftSize), "after a push");
    }
}

TEST_F (SpectrumAnalyzerTest, PushesWithoutSamplesOrLeftChannelAreIgnoredAndStereoIsSummedToMono)
{
    const float left[]  = { 1.0f, 2.0f, 3.0f };
    const float right[] = { 3.0f, 0.0f, -3.0f };

    analyzer->pushStereo (nullptr, right, 3);
    analyzer->pushStereo (left, right, 0);
    analyzer->pushStereo (left, right, -1);
    EXPECT_EQ (analyzer->getNumWaiting(), 0);

    analyzer->pushStereo (left, right, 3);
    analyzer->update (sampleRate);
    // The three new samples sit at the end of the history. Mono is half the channel sum: (1 + 3) /
    // 2 = 2, (2 + 0) / 2 = 1, (3 - 3) / 2 = 0.
    const auto* history = analyzer->getHistory() + SpectrumAnalyzer::fftSize - 3;
    EXPECT_EQ (history[0], 2.0f);
    EXPECT_EQ (history[1], 1.0f);
    EXPECT_EQ (history[2], 0.0f);
}
} // namespace
