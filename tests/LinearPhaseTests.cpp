/*
 * Measures linear-phase filtering from its output, first with the filter class alone and then as
 * the engine runs it. Impulses give responses whose symmetry and magnitude are held against the
 * analytical design or the zero-latency mode, while sines show whether crossfades, fades and mode
 * switches click or drop out. A new kernel can arrive many blocks after it is asked for, so the
 * tests that wait for one keep processing blocks with a short sleep between them, up to a fixed
 * number of tries. Block helpers work in place and carry a running sample index, so the sine has
 * no phase jump between calls.
 */
#include "dsp/FilterEngine.h"
#include "dsp/LinearPhaseFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace Tolvane;

constexpr auto twoPi = juce::MathConstants<double>::twoPi;

/** The harshest settings a slope can have: both filters at the ends of their range, full curve and resonance. */
FilterParams steepest (FilterSlope slope)
{
    FilterParams p;
    p.hpfEnabled = p.lpfEnabled = true;
    p.hpfSlope = p.lpfSlope = slope;
    p.hpfFreq               = 20.0f;
    p.lpfFreq               = 20000.0f;
    p.hpfCurve = p.lpfCurve = 1.0f;
    p.resonance             = 1.0f;
    return p;
}

// What a run leaves behind: left and right hold the filtered signal, dryLeft and dryRight the
// unfiltered input delayed to line up with it. A mono run has both right vectors empty.
struct Run
{
    std::vector<float> left, right, dryLeft, dryRight;
};

/** Runs signals through a filter in blocks of an awkward size, so blocks never meet the partitions' edges. */
Run runThrough (LinearPhaseFilter& filter, std::vector<float> left, std::vector<float> right, int blockSize = 1000)
{
    // All four buffers start as copies of the input because process overwrites them in place, the
    // first pair with the filtered signal and the second with the delayed one.
    Run run { left, right, left, right };
    const auto numSamples = (int) left.size();
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be short: 2500 samples in blocks of 1000 go through as 1000, 1000 and
        // 500.
        const auto n = juce::jmin (blockSize, numSamples - start);
        // An empty right channel becomes two null pointers, which is how a mono run is asked for.
        // The dry right vector has the same size as the right one, so one test covers both.
        filter.process (run.left.data() + start, run.right.empty() ? nullptr : run.right.data() + start,
                        run.dryLeft.data() + start, run.right.empty() ? nullptr : run.dryRight.data() + start, n);
    }
    return run;
}

std::vector<float> impulse (int numSamples)
{
    // At least one sample is allocated, so writing x[0] is valid even when zero or a negative
    // length is asked for.
    std::vector<float> x ((size_t) juce::jmax (1, numSamples), 0.0f);
    x[0] = 1.0f;
    return x;
}

/** |sum h[n] e^(-jwn)| in double, the phasor turned by multiplication and renormalised now and then. */
double magnitudeAt (const std::vector<float>& h, double frequency, double rate)
{
    // The angle the phasor moves per sample. At 12000 Hz and a rate of 48000 it is a quarter turn,
    // so four samples bring the phasor back to where it began.
    const std::complex<double> turn = std::polar (1.0, -twoPi * frequency / rate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += (double) h[n] * phasor;
        phasor *= turn;
        // Each multiplication rounds a little, so over a long response the phasor's length would
        // drift from 1 and scale the sum. Dividing by its length after every 1024th sample holds
        // it at 1 without touching the angle.
        if ((n & 1023) == 1023)
            phasor /= std::abs (phasor);
    }
    return std::abs (sum);
}

// Gives 120 frequencies spaced evenly in octaves from 10 Hz to 0.49 of the rate, then 40 around
// each cutoff where the curve bends most. The list is neither sorted nor free of duplicates.
std::vector<double> checkedFrequencies (const FilterParams& p, double rate)
{
    std::vector<double> frequencies;
    for (int i = 0; i < 120; ++i)
        frequencies.push_back (10.0 * std::pow (0.49 * rate / 10.0, i / 119.0));
    for (int i = 0; i < 40; ++i)
    {
        // Runs from 0.5 to just over 1.5 times the high-pass cutoff, so 10 to about 30 Hz for a
        // cutoff of 20 Hz.
        frequencies.push_back ((double) p.hpfFreq * (0.5 + i / 39.0));
        // Runs from 0.7 to 1.3 times the low-pass cutoff. For 20000 Hz that would reach 26000,
        // past half of a 48000 rate, so it is capped at 0.49 of the rate, here 23520.
        frequencies.push_back (juce::jmin (0.49 * rate, (double) p.lpfFreq * (0.7 + 0.6 * i / 39.0)));
    }
    return frequencies;
}

// The tuple holds the sample rate and the slope as an integer, which the test casts back to the
// enum.
class LinearPhaseResponse : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (LinearPhaseResponse, IsSymmetricAboutTheLatencyAndMatchesTheDesignedMagnitude)
{
    const auto [rate, slope] = GetParam();
    const auto params        = steepest (static_cast<FilterSlope> (slope));

    LinearPhaseFilter filter;
    filter.prepare (rate, params);
    const auto latency    = filter.getLatencySamples();
    // The response's centre tap comes out at the latency and its first tap one partition in, so
    // what lies between them is half the kernel. The last tap is the same distance after the
    // centre, which is why the runs last latency + halfLength and a few samples more.
    const auto halfLength = latency - LinearPhaseSizes::forSampleRate (rate).partitionSize;
    // The right channel, a half-size impulse a sample later, shares the left's transforms.
    auto right     = std::vector<float> ((size_t) (latency + halfLength + 64), 0.0f);
    // With this input the right output must equal half the left one, moved by one sample. Anything
    // leaking between the channels breaks that relation, which two equal inputs would hide.
    right[1]       = 0.5f;
    const auto run = runThrough (filter, impulse (latency + halfLength + 64), right);
    const auto& h  = run.left;

    // The tolerances below are fractions of the largest tap, so they mean the same whatever the
    // height of the response.
    auto peak = 0.0f;
    for (const auto s : h)
        peak = juce::jmax (peak, std::abs (s));

    // The right impulse is a sample late, so its first output sample has no partner in the left
    // response and is checked on its own.
    ASSERT_NEAR (run.right[0], 0.0f, 1e-6f * peak);
    for (size_t n = 0; n + 1 < h.size(); ++n)
        ASSERT_NEAR (run.right[n + 1], 0.5f * h[n], 1e-6f * peak) << "the right channel hears only its own input";

    // Equal taps on both sides of the centre are what makes the phase linear: every frequency is
    // delayed by the same number of samples.
    for (int n = 1; n <= halfLength; ++n)
        ASSERT_NEAR (h[(size_t) (latency + n)], h[(size_t) (latency - n)], 1e-6f * peak) << "tap " << n;

    // The bound equals one partition. Output before it would mean the kernel starts earlier than
    // the reported latency allows.
    for (int n = 0; n < latency - halfLength; ++n)
        ASSERT_NEAR (h[(size_t) n], 0.0f, 1e-6f * peak) << "before the first tap: " << n;

    for (const auto frequency : checkedFrequencies (params, rate))
    {
        const auto designed = (double) FilterEngine::calculateAnalyticalMagnitude (params, (float) frequency, rate);
        // Below 0.001, which is -60 dB, a tiny absolute error is a large one in decibels, so the
        // ratio would say little about the design.
        if (designed < 0.001)
            continue;

        // The ratio of measured to designed gain is 0 dB when they agree. The 0.1 dB allowed is
        // about 1.2 percent of the gain.
        EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (h, frequency, rate) / designed), 0.0, 0.1)
            << frequency << " Hz, designed " << 20.0 * std::log10 (designed) << " dB";
    }

    // Compared exactly, since a pure delay moves the sample without any arithmetic that could
    // round it.
    EXPECT_EQ (run.dryLeft[(size_t) latency], 1.0f) << "the input is delayed by the latency";
}

// Three rates times the slope values 0 to 6 (the end of Range is excluded) make 21 cases.
INSTANTIATE_TEST_SUITE_P (EverySlopeAndRate, LinearPhaseResponse,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Range (0, 7)));
} // namespace

namespace
{
// A steady sine is played while the setting changes. A click would show as a step between
// neighbouring samples larger than the sine can make, and the level at the end tells whether the
// new response is the one that plays.
TEST (LinearPhaseFilter, CrossfadesANewSettingInWithoutAClickAndSettlesOnItsResponse)
{
    constexpr double rate      = 48000.0;
    constexpr double frequency = 300.0;
    constexpr double amplitude = 0.5;
    constexpr int blockSize    = 512;

    auto before      = steepest (Slope24);
    before.hpfFreq   = 40.0f;
    before.resonance = 0.0f;
    auto after       = before;
    // Moves the cutoff from below the 300 Hz sine to above it, so the old kernel passes the sine
    // and the new one cuts it. The crossfade therefore has a real change of level to carry.
    after.hpfFreq    = 400.0f;
    after.hpfSlope   = Slope48;

    LinearPhaseFilter filter;
    filter.prepare (rate, before);
    const auto latency = filter.getLatencySamples();

    std::vector<float> output, block ((size_t) blockSize), dry ((size_t) blockSize);
    // Counts on across calls. Starting each block from zero would put a phase jump into the input,
    // which the step check could not tell from a click by the filter.
    auto sampleIndex = 0;
    auto runBlock    = [&]
    {
        for (auto& s : block)
            s = (float) (amplitude * std::sin (twoPi * frequency * sampleIndex++ / rate));
        // Refilled for every block, because the call replaces the dry buffer's contents with
        // delayed input.
        dry = block;
        filter.process (block.data(), nullptr, dry.data(), nullptr, blockSize);
        output.insert (output.end(), block.begin(), block.end());
    };

    // The old setting must be playing steadily before the change, or its onset would mix with the
    // crossfade being checked.
    while ((int) output.size() < 2 * latency)
        runBlock();

    filter.setParameters (after);
    // Blocks have to keep coming because the new kernel is taken up while processing. The sleep
    // gives it time to be built, and the limit of 2000 tries turns a kernel that never comes into
    // a failed assertion instead of a hang.
    for (int wait = 0; wait < 2000 && ! filter.isSettled(); ++wait)
    {
        runBlock();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (filter.isSettled());

    // The block the new kernel is crossfaded in over plays out over the next block; then the new kernel alone.
    const auto settledAt = output.size();
    while (output.size() < settledAt + 2 * (size_t) LinearPhaseSizes::forSampleRate (rate).partitionSize)
        runBlock();

    // The largest step a sine makes between samples, at its zero crossings: 0.5 * 2 pi * 300 /
    // 48000 is about 0.0196. The check allows 5 percent on top.
    const auto sineStep = amplitude * twoPi * frequency / rate;
    // From after the onset's own ringing (the first latency plus half a kernel) on.
    for (auto i = (size_t) (2 * latency - blockSize); i < output.size(); ++i)
        ASSERT_LE ((double) std::abs (output[i] - output[i - 1]), 1.05 * sineStep) << "sample " << i;

    auto expected = amplitude * (double) FilterEngine::calculateAnalyticalMagnitude (after, (float) frequency, rate);
    auto peak     = 0.0;
    // The last 4096 samples hold more than 25 periods of 160 samples each, so the largest value
    // among them is the sine's peak.
    for (auto i = output.size() - 4096; i < output.size(); ++i)
        peak = juce::jmax (peak, (double) std::abs (output[i]));
    EXPECT_NEAR (peak, expected, 0.01 * expected);
}
} // namespace

namespace
{
constexpr double engineRate = 48000.0;

// The seed makes the noise the same on every run. Values lie between -0.001 and 0.001.
std::vector<float> quietNoise (int numSamples, int seed)
{
    // Quiet enough that the saturation's tanh is the identity to within the checks' tolerance.
    juce::Random random (seed);
    std::vector<float> x ((size_t) numSamples);
    for (auto& s : x)
        s = 0.001f * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

// A band from 80 Hz to 12 kHz with linear phase on, the starting point the engine tests adjust.
// Saturation keeps its default here, so tests that compare levels closely turn it off themselves.
FilterParams linearPhaseBand()
{
    FilterParams p;
    p.hpfEnabled = p.lpfEnabled = true;
    p.hpfFreq                   = 80.0f;
    p.lpfFreq                   = 12000.0f;
    p.hpfSlope = p.lpfSlope = Slope48;
    p.linearPhase           = true;
    return p;
}

// Takes the signal by value and filters that copy in place as mono, so the caller's vector stays
// as it was and can be passed again.
std::vector<float> runEngine (FilterEngine& engine, std::vector<float> x, int blockSize = 512)
{
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        engine.processStereo (x.data() + start, nullptr, juce::jmin (blockSize, (int) (x.size() - start)));
    return x;
}

// Compares up to the end of a, so b must be at least as long. Starting at or past the end gives 0.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    auto largest = 0.0f;
    for (auto i = from; i < a.size(); ++i)
        largest = juce::jmax (largest, std::abs (a[i] - b[i]));
    return largest;
}

TEST (LinearPhaseEngine, BypassGivesTheDelayedInput)
{
    const auto input = quietNoise (200000, 7);

    auto params   = linearPhaseBand();
    params.bypass = true;
    FilterEngine engine;
    // Settings given before prepare are in force from the first block. Had they come afterwards,
    // the engine would fade between modes and the comparison from sample 0 would fail.
    engine.setParameters (params);
    engine.prepare (engineRate, 512);
    const auto bypassed = runEngine (engine, input);

    const auto latency = LinearPhaseSizes::forSampleRate (engineRate).latency();
    std::vector<float> delayed (input.size(), 0.0f);
    // Input sample i is expected at i + latency, after a stretch of zeros. The last latency
    // samples of input have no room and are left out.
    std::copy (input.begin(), input.end() - latency, delayed.begin() + latency);

    EXPECT_EQ (largestDifference (bypassed, delayed, 0), 0.0f);
}

TEST (LinearPhaseEngine, SwitchingInWhileACutoffIsDraggedCompletesWithoutWaitingForTheDragToEnd)
{
    constexpr double frequency = 1000.0, amplitude = 0.5;

    auto params        = linearPhaseBand();
    params.linearPhase = false;
    params.saturation  = false;
    FilterEngine engine;
    engine.setParameters (params);
    engine.prepare (engineRate, 512);

    std::vector<float> block (512);
    auto sampleIndex = 0;
    auto runBlock    = [&]
    {
        for (auto& s : block)
            s = (float) (amplitude * std::sin (twoPi * frequency * sampleIndex++ / engineRate));
        engine.processStereo (block.data(), nullptr, (int) block.size());

        auto peak = 0.0f;
        for (const auto s : block)
            peak = juce::jmax (peak, std::abs (s));
        return peak;
    };

    // Lets the sine play in zero latency first, so the later drop in level can only come from the
    // switch.
    for (int i = 0; i < 20; ++i)
        runBlock();

    // Every block moves the cutoff, so the newest settings are never the ones designed: the switch must go on
    // with whatever kernel comes first, and the sine comes back a latency later.
    params.linearPhase = true;
    engine.startLinearPhase(); // as the processor does on the message thread
    auto wentQuiet = false, cameBack = false;
    // Time enough on a loaded machine for the first kernel, whose transform is planned first (most of a second).
    for (int i = 0; i < 6000 && ! cameBack; ++i)
    {
        // Sweeps the cutoff from 80 to 119 Hz and starts over. That stays far below the 1000 Hz
        // sine, so the dragging itself hardly changes the peaks being watched.
        params.hpfFreq = 80.0f + (float) (i % 40);
        engine.setParameters (params);
        const auto peak = runBlock();
        // Remembers a quiet block once one has been seen. The sine is already loud before the
        // fade, so without this memory the next line would take the first block for the return of
        // the sound.
        wentQuiet       = wentQuiet || peak < 0.01f;
        cameBack        = wentQuiet && peak > 0.9f * (float) amplitude;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_TRUE (wentQuiet) << "the switch fades out";
    EXPECT_TRUE (cameBack) << "linear phase plays while the cutoff still moves";
}

/** A stereo engine's response to an impulse on the left, left and right, once its kernels are in. */
std::array<std::vector<float>, 2> stereoImpulseResponse (const FilterParams& params, bool delta, int length)
{
    FilterEngine engine;
    engine.setParameters (params);
    // Set before prepare like the parameters, so the engine starts in this monitoring state.
    engine.setDeltaMonitoring (delta);
    engine.prepare (engineRate, 512);

    std::array<std::vector<float>, 2> h;
    for (auto& channel : h)
        channel.assign ((size_t) length, 0.0f);

    // The first block asks for the removed bands' kernels.
    std::vector<float> silenceLeft (512), silenceRight (512);
    // At least one block is always run, since the engine could report itself settled before that
    // block has asked for anything. Feeding silence leaves nothing in the filters' history to mix
    // with the impulse that follows.
    for (int wait = 0; wait < 3000 && (wait == 0 || ! engine.isPhaseModeSettled()); ++wait)
    {
        engine.processStereo (silenceLeft.data(), silenceRight.data(), 512);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_TRUE (engine.isPhaseModeSettled());

    // Only the left channel gets the impulse, so whatever appears on the right was carried there
    // by the filter's placement.
    h[0][0] = 1.0f;
    for (int start = 0; start < length; start += 512)
        engine.processStereo (h[0].data() + start, h[1].data() + start, juce::jmin (512, length - start));
    return h;
}

// The enum's value is the index, so the names must keep the enum's order, and a new placement
// needs an entry here or the read goes past the end. The names end up in test names and so must
// hold no spaces.
const char* placementName (StereoPlacement placement)
{
    static const char* names[] = { "Stereo", "Mid", "Side", "Left", "Right" };
    return names[(int) placement];
}

class LinearPhaseDelta : public testing::TestWithParam<std::tuple<AuditionFocus, StereoPlacement>>
{
};

TEST_P (LinearPhaseDelta, PlaysTheFocusedFiltersBandAsZeroLatencyDoesAlignedWithTheDelayedInput)
{
    const auto [focus, placement] = GetParam();

    auto params          = linearPhaseBand();
    params.hpfFreq       = 300.0f;
    params.lpfFreq       = 3000.0f;
    params.hpfSlope      = Slope36;
    params.hpfCurve      = 0.4f;
    params.lpfCurve      = 0.7f;
    params.resonance     = 0.5f; // the removed band leaves it out
    params.saturation    = false;
    params.auditionFocus = focus;

    // The other filter is placed elsewhere, so a band placed by the wrong filter shows.
    const auto elsewhere = placement == StereoPlacement::Mid ? StereoPlacement::Side : StereoPlacement::Mid;
    params.hpfPlacement  = focus == AuditionFocus::HighPass ? placement : elsewhere;
    params.lpfPlacement  = focus == AuditionFocus::LowPass ? placement : elsewhere;

    const auto latency    = LinearPhaseSizes::forSampleRate (engineRate).latency();
    const auto halfLength = latency - LinearPhaseSizes::forSampleRate (engineRate).partitionSize;
    const auto linear     = stereoImpulseResponse (params, true, latency + halfLength + 512);

    auto zeroLatencyParams        = params;
    zeroLatencyParams.linearPhase = false;
    // The zero-latency response has no fixed end, so it gets 32768 samples, about 0.68 s, to die
    // away before its magnitude is measured.
    const auto zeroLatency        = stereoImpulseResponse (zeroLatencyParams, true, 1 << 15);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto& h = linear[channel];
        // Checks every seventh pair of taps around the centre: 1, 8, 15 and so on.
        for (int n = 1; n <= halfLength; n += 7)
            ASSERT_NEAR (h[(size_t) (latency + n)], h[(size_t) (latency - n)], 1e-6f) << "channel " << channel;

        for (int i = 0; i < 60; ++i)
        {
            const auto frequency  = 20.0 * std::pow (1000.0, i / 59.0);
            const auto expected   = magnitudeAt (zeroLatency[channel], frequency, engineRate);
            const auto heard      = magnitudeAt (h, frequency, engineRate);
            // The small addend keeps the logarithm finite. A channel with an all-zero response
            // gives -600 dB and takes the second branch below, where no division by the expected
            // value takes place.
            const auto expectedDb = 20.0 * std::log10 (expected + 1e-30);

            // Above -60 dB the two modes must agree within 0.1 dB. Below it only an upper bound of
            // -50 dB applies, so a small residue in the linear-phase kernel does not fail the
            // test.
            if (expectedDb > -60.0)
                EXPECT_NEAR (20.0 * std::log10 (heard / expected), 0.0, 0.1)
                    << "channel " << channel << ", " << frequency << " Hz at " << expectedDb << " dB";
            else
                EXPECT_LT (20.0 * std::log10 (heard + 1e-30), -50.0)
                    << "channel " << channel << ", " << frequency << " Hz, silent in zero latency";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachFocusAndPlacement, LinearPhaseDelta,
                          testing::Combine (testing::Values (AuditionFocus::HighPass, AuditionFocus::LowPass),
                                            testing::Values (StereoPlacement::Stereo, StereoPlacement::Mid,
                                                             StereoPlacement::Side, StereoPlacement::Left,
                                                             StereoPlacement::Right)),
                          [] (const auto& testInfo)
                          {
    // The focus and placement are joined into names such as HighPassMid, which differ for all ten
    // combinations as the test framework requires.
    const auto focus = std::get<0> (testInfo.param) == AuditionFocus::HighPass ? "HighPass" : "LowPass";
    return std::string (focus) + placementName (std::get<1> (testInfo.param));
});

TEST (LinearPhaseEngine, TurningDeltaOnCrossfadesToTheRemovedBandWithoutAGap)
{
    // A sine the high-pass keeps and one it removes, equally loud: the crossfade between them never goes quiet.
    constexpr double kept = 1000.0, removed = 50.0, amplitude = 0.3;
    // At 48000 Hz this is 20 ms: twenty periods of the 1000 Hz sine and one of the 50 Hz sine.
    // Over whole periods the RMS does not depend on the phase, so windows can be compared
    // directly.
    constexpr int window = 960; // a whole number of periods of both

    auto params       = linearPhaseBand();
    params.lpfEnabled = false;
    params.hpfFreq    = 200.0f;
    params.saturation = false;
    FilterEngine engine;
    engine.setParameters (params);
    engine.prepare (engineRate, window);

    std::vector<float> block (window);
    auto sampleIndex = 0;
    auto runWindow   = [&]
    {
        for (auto& s : block)
        {
            const auto t = sampleIndex++ / engineRate;
            s            = (float) (amplitude * (std::sin (twoPi * kept * t) + std::sin (twoPi * removed * t)));
        }
        engine.processStereo (block.data(), nullptr, window);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

        auto sum = 0.0;
        for (const auto s : block)
            sum += (double) s * (double) s;
        return std::sqrt (sum / window);
    };

    // The RMS of one sine, 0.3 / 1.414 or about 0.212. Both sines have it, so the same level is
    // expected before and after the change.
    const auto sineLevel = amplitude / std::sqrt (2.0);
    // Each call moves sampleIndex on by a window, which is what ends this loop.
    while (sampleIndex < 2 * LinearPhaseSizes::forSampleRate (engineRate).latency())
        runWindow();
    ASSERT_NEAR (runWindow(), sineLevel, 0.02) << "the kept sine plays";

    engine.setDeltaMonitoring (true);
    auto quietest = 1.0;
    // The first pass ignores the settled flag, which may still be true from before delta was
    // turned on, until a block has been processed.
    for (int i = 0; i < 1000 && (i == 0 || ! engine.isPhaseModeSettled()); ++i)
        quietest = juce::jmin (quietest, runWindow());
    // Settling does not mean the crossfade has been heard in full, so 20 more windows, 0.4 s, are
    // included in the minimum.
    for (int i = 0; i < 20; ++i)
        quietest = juce::jmin (quietest, runWindow());

    // Halfway through a linear crossfade each sine is at half its amplitude, and together they
    // have about 0.71 of one sine's RMS. The bound of 0.6 lies under that, while a gap would fall
    // far below it.
    EXPECT_GT (quietest, 0.6 * sineLevel);
    EXPECT_NEAR (runWindow(), sineLevel, 0.02) << "the removed sine plays";
}

TEST (LinearPhaseEngine, AResetWhileTheFirstKernelIsAwaitedKeepsTheAudioFadedOut)
{
    // Linear phase wanted but never started, so never built: the output fades out and must stay out.
    auto params        = linearPhaseBand();
    params.linearPhase = false;
    FilterEngine engine;
    engine.setParameters (params);
    engine.prepare (engineRate, 512);
    // Asks for linear phase after prepare without calling startLinearPhase, so the engine has no
    // kernel to fade in with.
    params.linearPhase = true;
    engine.setParameters (params);

    const auto peakOf = [] (const std::vector<float>& x)
    {
        auto peak = 0.0f;
        for (const auto s : x)
            peak = juce::jmax (peak, std::abs (s));
        return peak;
    };

    auto ones = std::vector<float> (4096, 0.5f);
    // Gives the fade-out time to finish and drops the result. The next run must then be exactly
    // zero, as must the one after the reset.
    runEngine (engine, ones);
    EXPECT_EQ (peakOf (runEngine (engine, ones)), 0.0f) << "faded out while the kernel is awaited";

    engine.reset();
    EXPECT_EQ (peakOf (runEngine (engine, ones)), 0.0f) << "still faded out after a reset";
}

TEST (LinearPhaseEngine, SwitchingModeFadesOutAndBackInWithoutAClick)
{
    constexpr double frequency = 1000.0, amplitude = 0.5;
    const auto latency = LinearPhaseSizes::forSampleRate (engineRate).latency();

    auto params        = linearPhaseBand();
    params.linearPhase = false;
    FilterEngine engine;
    engine.setParameters (params);
    engine.prepare (engineRate, 512);

    std::vector<float> output, block (512);
    auto sampleIndex = 0;
    auto runBlock    = [&]
    {
        for (auto& s : block)
            s = (float) (amplitude * std::sin (twoPi * frequency * sampleIndex++ / engineRate));
        engine.processStereo (block.data(), nullptr, (int) block.size());
        output.insert (output.end(), block.begin(), block.end());
    };

    for (int i = 0; i < 40; ++i)
        runBlock();

    // Switches to linear phase and back again, recording both into one output, so the step check
    // below covers both directions.
    for (const auto linear : { true, false })
    {
        params.linearPhase = linear;
        engine.setParameters (params);
        engine.startLinearPhase(); // as the processor does on the message thread
        for (int wait = 0; wait < 3000 && ! engine.isPhaseModeSettled(); ++wait)
        {
            runBlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_TRUE (engine.isPhaseModeSettled());

        // Long enough for the delayed audio to come out and play on.
        const auto switchedAt = output.size();
        // The delayed audio returns only after the latency, so stopping sooner would leave its
        // fade-in out of the recording.
        while (output.size() < switchedAt + (size_t) latency + 8192)
            runBlock();
    }

    // The mode switch's fades are the steepest moves; a sine's own step is the bound, with room for the fades.
    const auto sineStep = amplitude * twoPi * frequency / engineRate;
    // The sine's own step is 0.5 * 2 pi * 1000 / 48000, about 0.0655, so neighbouring samples may
    // differ by at most about 0.072.
    for (size_t i = 1; i < output.size(); ++i)
        ASSERT_LE ((double) std::abs (output[i] - output[i - 1]), 1.1 * sineStep) << "sample " << i;

    auto tailPeak = 0.0f;
    // The last 512 samples hold over ten periods of 48 samples, enough to contain the sine's peak.
    for (auto i = output.size() - 512; i < output.size(); ++i)
        tailPeak = juce::jmax (tailPeak, std::abs (output[i]));
    EXPECT_GT ((double) tailPeak, 0.9 * amplitude) << "back in zero latency the sine plays again";
}
} // namespace

namespace
{
/** A filter's linear-phase output alone, on one channel, as the reference for a placed one. */
std::vector<float> filteredAlone (const FilterParams& params, const std::vector<float>& x)
{
    LinearPhaseFilter filter;
    // prepare leaves the filter ready with these settings, so the whole signal can go through in
    // one call with no waiting for a kernel.
    filter.prepare (engineRate, params);
    auto dry = x;
    auto y   = x;
    filter.process (y.data(), nullptr, dry.data(), nullptr, (int) y.size());
    return y;
}

// Equal channels have no side part and opposite channels have no mid part. Each input therefore
// reaches just one of the two filters, and the output can be compared with that filter run alone
// in mono.
TEST (LinearPhaseEngine, FiltersPlacedApartEachWorkOnlyOnTheirPart)
{
    auto params         = linearPhaseBand();
    params.hpfFreq      = 300.0f;
    params.lpfFreq      = 2000.0f;
    params.hpfPlacement = StereoPlacement::Mid;
    params.lpfPlacement = StereoPlacement::Side;
    params.saturation   = false;

    auto highPassAlone       = params;
    highPassAlone.lpfEnabled = false;
    auto lowPassAlone        = params;
    lowPassAlone.hpfEnabled  = false;

    const auto x = quietNoise (150000, 3);
    std::vector<float> negated (x.size());
    std::transform (x.begin(), x.end(), negated.begin(), [] (float s) { return -s; });

    // One input and its expected result. The right output is the left one times rightSign: 1 for a
    // mid signal, -1 for a side signal.
    struct Case
    {
        const char* name;
        std::vector<float> right, expectedLeft;
        float rightSign;
    };
    const Case cases[] = { { "mid only: the high-pass", x, filteredAlone (highPassAlone, x), 1.0f },
                           { "side only: the low-pass", negated, filteredAlone (lowPassAlone, x), -1.0f } };

    for (const auto& c : cases)
    {
        FilterEngine engine;
        engine.setParameters (params);
        engine.prepare (engineRate, 512);

        auto left  = x;
        auto right = c.right;
        for (size_t start = 0; start < left.size(); start += 512)
            engine.processStereo (left.data() + start, right.data() + start,
                                  juce::jmin (512, (int) (left.size() - start)));

        std::vector<float> expectedRight (c.expectedLeft.size());
        std::transform (c.expectedLeft.begin(), c.expectedLeft.end(), expectedRight.begin(),
                        [&c] (float s) { return c.rightSign * s; });

        // Compared from sample 0 without shifting, so the engine must have the same latency as the
        // single filter. The input peaks at 0.001, which makes the tolerance one part in ten
        // thousand.
        EXPECT_LT (largestDifference (left, c.expectedLeft, 0), 1e-7f) << c.name;
        EXPECT_LT (largestDifference (right, expectedRight, 0), 1e-7f) << c.name;
    }
}
} // namespace
