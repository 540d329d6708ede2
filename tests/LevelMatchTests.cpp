/*
 * Checks the level matcher in two ways: its behaviour over time against closed-form models, and
 * its vector meters against plain scalar arithmetic, bit for bit. The fixture feeds one sub-block
 * per call and takes a snapshot after each, and the tests compare that trace with a model,
 * allowing one sub-block of timing. The meters are run on the same signals as a sample-by-sample
 * reference, with filter states carried from span to span. Another test drives a whole matcher
 * through its states on each vector target and on the lowest one, and compares the traces.
 * Processing works in place and state carries over, so the order of runs, segments and resets
 * matters throughout.
 */
#include "dsp/LevelMatch.h"
#include "dsp/LevelMatchKernels.h"
#include "support/AllocationCounter.h"
#include "support/SimdTargetTest.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace
{
using Tolvane::LevelMatch;

constexpr auto pi                  = juce::MathConstants<double>::pi;
constexpr double rate              = 48000.0;
// One sub-block is the step at which the tests look at the matcher: 32 / 48000 is about 0.667 ms,
// which is also the timing tolerance used below.
constexpr int subBlock             = 32;
constexpr float subBlockSeconds    = (float) subBlock / (float) rate;
constexpr float inputAmplitude     = 0.5f;
constexpr float holdOffSeconds     = 0.05f;
constexpr float engageTimeConstant = 0.035f;

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** What the matcher showed at the end of one sub-block. */
struct Snapshot
{
    float time; // seconds since the start of the segment, at the end of the sub-block
    float gainDb, targetGainDb, appliedGain, engage;
    LevelMatch::State state;
};

// Tests fill this by position, so the order of the fields matters: { true, true, true, false } is
// bypass and { true, true, false, true } is delta monitoring.
struct Flags
{
    bool levelMatchOn = true, filtersActive = true, bypassed = false, deltaMonitoring = false;
};

/** Feeds the matcher a 1 kHz sine as the input and the same sine at another amplitude as the processed
    signal (what an engine with a flat gain would return), one sub-block per call. */
class LevelMatchTest : public ::testing::Test
{
protected:
    void SetUp() override { matcher.prepare (rate, 512); }

    /** Runs for a number of seconds and returns what the matcher showed after each sub-block. */
    std::vector<Snapshot> run (float seconds, float processedAmplitude, Flags flags = {},
                               float dryAmplitude = inputAmplitude)
    {
        std::vector<Snapshot> trace;
        // Times become whole sub-blocks: 3 s is 4500 calls and 0.01 s is 15.
        const auto numSubBlocks = (int) std::lround (seconds / subBlockSeconds);

        for (int k = 1; k <= numSubBlocks; ++k)
        {
            // The matcher writes its gain into left and right, so they are refilled before each
            // call. Otherwise the gain would be applied again to its own output.
            fill (dryAmplitude, processedAmplitude);
            matcher.process (left.data(), right.data(), dryLeft.data(), dryRight.data(), subBlock, flags.levelMatchOn,
                             flags.filtersActive, flags.bypassed, flags.deltaMonitoring);
            trace.push_back ({ (float) k * subBlockSeconds, matcher.getGainDb(), matcher.getTargetGainDb(),
                               matcher.getAppliedGain(), matcher.getEngage(), matcher.getState() });
        }
        return trace;
    }

    /** Runs a processed signal `gainDb` away from the input. */
    std::vector<Snapshot> runAt (float seconds, float processedGainDb, Flags flags = {})
    {
        return run (seconds, inputAmplitude * dbToGain (processedGainDb), flags);
    }

    void fill (float dryAmplitude, float processedAmplitude)
    {
        for (int i = 0; i < subBlock; ++i)
        {
            // position runs on from one run to the next, so the sine has no jump between segments
            // that a meter could take for a level change. The phase is worked out in double to
            // stay accurate as position grows.
            const auto phase    = (float) std::sin (2.0 * pi * 1000.0 * (double) (position + i) / rate);
            dryLeft[(size_t) i] = dryRight[(size_t) i] = dryAmplitude * phase;
            left[(size_t) i] = right[(size_t) i] = processedAmplitude * phase;
        }
        // Kept from before processing, so that dividing the output by it gives the gain each
        // sample received.
        processedCopy = left;
        position += subBlock;
    }

    LevelMatch matcher;
    std::array<float, subBlock> left {}, right {}, dryLeft {}, dryRight {}, processedCopy {};
    // matcher.reset() does not touch this, so later cases go on with the same sine.
    long position = 0;
};

/** Checks that each snapshot between two times lies where a monotonic model puts it, give or take one
    sub-block of timing. */
void expectFollows (const std::vector<Snapshot>& trace, const std::function<float (float)>& model, float from, float to,
                    const char* what)
{
    for (const auto& s : trace)
    {
        if (s.time < from || s.time > to)
            continue;

        // The model is read one sub-block earlier and one later. Which of the two is larger
        // depends on whether the gain rises or falls, hence min and max; a model that turned round
        // inside this span could fall outside both bounds.
        const auto a = model (s.time - subBlockSeconds), b = model (s.time + subBlockSeconds);
        EXPECT_GE (s.gainDb, std::min (a, b) - 1.0e-3f) << what << " at " << s.time << " s";
        EXPECT_LE (s.gainDb, std::max (a, b) + 1.0e-3f) << what << " at " << s.time << " s";
    }
}

/** The acquisition: 40 ms of measuring, a slew at 180 dB/s while more than 9 dB away, then a 50 ms approach. */
float acquisitionModel (float time, float targetDb)
{
    // Time spent measuring does not count as movement, and the gain stays at exactly 0 dB until it
    // is over.
    const auto moving = time - 0.04f;
    if (moving <= 0.0f)
        return 0.0f;

    // For a target of -18 dB the distance is 18, so the slew lasts (18 - 9) / 180 = 0.05 s and
    // ends at 0.09 s with 9 dB left. At 0.14 s, one time constant later, 9 / e = 3.31 dB remain
    // and the gain is -14.69 dB. A target of 6 dB is within 9 dB, so it skips the slew and starts
    // on the exponential.
    const auto distance  = std::abs (targetDb);
    const auto slewTime  = std::max (0.0f, (distance - 9.0f) / 180.0f);
    const auto remaining = moving <= slewTime ? distance - 180.0f * moving
                                              : std::min (distance, 9.0f) * std::exp (-(moving - slewTime) / 0.05f);
    return targetDb - std::copysign (remaining, targetDb);
}

// An empty result means that no snapshot passed the test; callers assert on it before they read
// the value.
std::optional<Snapshot> firstWhere (const std::vector<Snapshot>& trace, const std::function<bool (const Snapshot&)>& test)
{
    for (const auto& s : trace)
        if (test (s))
            return s;
    return std::nullopt;
}

std::complex<double> responseAt (const LevelMatch::Biquad& c, double frequency, double sampleRate)
{
    // Evaluates the filter on the unit circle, z1 being a delay of one sample at this frequency.
    // The leading 1 in the denominator is there because the coefficients are already divided by
    // a0.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    return ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2);
}

double kWeightingDbAt1k (double sampleRate)
{
    LevelMatch matcher;
    matcher.prepare (sampleRate, 512);
    // The two stages run in series, so their complex responses multiply.
    const auto h = responseAt (matcher.getPreFilter(), 1000.0, sampleRate)
                   * responseAt (matcher.getRlbFilter(), 1000.0, sampleRate);
    return 20.0 * std::log10 (std::abs (h));
}

//==============================================================================
TEST (LevelMatchMeters, KWeightingAt48kHzMatchesThePublishedCoefficients)
{
    LevelMatch matcher;
    matcher.prepare (48000.0, 512);
    const auto& shelf    = matcher.getPreFilter();
    const auto& highPass = matcher.getRlbFilter();

    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-6);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-6);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-6);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-6);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-6);

    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-6);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-6);
    // The numerator is 1, -2, 1 divided by a0, which leaves exactly unity gain at the Nyquist frequency.
    EXPECT_FLOAT_EQ (highPass.b1, -2.0f * highPass.b0);
    EXPECT_FLOAT_EQ (highPass.b2, highPass.b0);
    // At the Nyquist frequency z1 is -1, so the numerator 1, -2, 1 times b0 adds up to 4 * b0 and
    // the denominator becomes 1 - a1 + a2. With the values above that is 3.98012, which makes b0
    // about 0.99503.
    EXPECT_NEAR (4.0 * (double) highPass.b0 / (1.0 - (double) highPass.a1 + (double) highPass.a2), 1.0, 1e-6);
}

TEST (LevelMatchMeters, KWeightingAt1kHzIsTheSameAtOtherRates)
{
    // Filters designed anew for each rate should agree here; coefficients reused from 48 kHz would
    // shift with the rate.
    const auto reference = kWeightingDbAt1k (48000.0);

    for (const auto sampleRate : { 44100.0, 96000.0 })
        EXPECT_NEAR (kWeightingDbAt1k (sampleRate), reference, 0.01) << sampleRate;
}

//==============================================================================
TEST_F (LevelMatchTest, AQuieterOutputIsMeasuredFor40msThenRaisedWithA50msTimeConstant)
{
    const auto trace = runAt (3.0f, -6.0f);

    for (const auto& s : trace)
    {
        // The last sub-block before 40 ms is left out, since the move may begin on either side of
        // that boundary. Before it, the gain must be exactly zero, not just small.
        if (s.time <= 0.04f - subBlockSeconds)
        {
            ASSERT_EQ (s.gainDb, 0.0f) << "still measuring at " << s.time << " s";
        }
    }

    // The window ends just before tracking starts at about 0.1642 s, because the acquisition model
    // no longer holds after that.
    expectFollows (
        trace, [] (float t) { return acquisitionModel (t, 6.0f); }, 0.0f, 0.164f, "approach");

    const auto tracking = firstWhere (trace, [] (const Snapshot& s) { return s.state == LevelMatch::Tracking; });
    ASSERT_TRUE (tracking.has_value());
    // Tracking starts once 0.5 dB or less remain. From 6 dB this takes 0.05 * ln (6 / 0.5) = 0.124
    // s after the 40 ms of measuring, so about 0.164 s in all.
    EXPECT_NEAR (tracking->time, 0.04f + 0.05f * std::log (6.0f / 0.5f), subBlockSeconds);
    EXPECT_LE (std::abs (tracking->targetGainDb - tracking->gainDb), 0.5f);

    // Tracking takes over the rest of a rise with a slow 0.45 s time constant.
    const auto entry = *tracking;
    // The model starts from the gain found at the hand-over, so an error in the acquisition does
    // not count a second time here.
    expectFollows (
        trace, [entry] (float t) { return 6.0f - (6.0f - entry.gainDb) * std::exp (-(t - entry.time) / 0.45f); },
        entry.time + subBlockSeconds, 3.0f, "tracking rise");

    EXPECT_NEAR (trace.back().gainDb, 6.0f, 0.01f);
    EXPECT_EQ (trace.back().engage, 1.0f);
    // After 144000 samples of a sine with a period of 48, the last sample lies one step before a
    // zero crossing, at sin (-2 * pi / 48) = -0.13 of the amplitude, so the division is well
    // defined.
    EXPECT_NEAR (left.back() / processedCopy.back(), dbToGain (6.0f), 1e-3f) << "the output is back at the input level";
}

TEST_F (LevelMatchTest, ACutIsSlewedAt180dBPerSecondUntil9dBRemainThenApproached)
{
    // A signal 25 dB louder asks for -25 dB, which the lower limit turns into -18. The model then
    // reaches 0.5 dB at 0.09 + 0.05 * ln (9 / 0.5) = 0.2345 s, hence the window up to 0.23 s.
    const auto trace = runAt (1.0f, 25.0f);
    expectFollows (
        trace, [] (float t) { return acquisitionModel (t, -18.0f); }, 0.0f, 0.23f, "cut");

    // Tracking takes over the rest of a fall with a fast 0.15 s time constant.
    const auto tracking = firstWhere (trace, [] (const Snapshot& s) { return s.state == LevelMatch::Tracking; });
    ASSERT_TRUE (tracking.has_value());
    const auto entry = *tracking;
    expectFollows (
        trace, [entry] (float t) { return -18.0f - (-18.0f - entry.gainDb) * std::exp (-(t - entry.time) / 0.15f); },
        entry.time + subBlockSeconds, 1.0f, "tracking fall");
}

TEST_F (LevelMatchTest, TheGainIsLimitedAndNeverBoostsAProcessedSignalBelowMinus75dB)
{
    struct Case
    {
        const char* description;
        float processedGainDb, expectedGainDb;
    };
    // In the last case a boost of 72 dB is asked for. The upper limit alone would leave +12, but a
    // sine at 0.5 amplitude has a mean power of -9 dB, so the processed signal lies near -81 dB
    // before weighting, too low for any boost.
    const Case cases[] = {
        { "equal levels", 0.0f, 0.0f },
        { "20 dB quieter gets at most +12 dB", -20.0f, 12.0f },
        { "25 dB louder gets at most -18 dB", 25.0f, -18.0f },
        { "processed signal at -80 dB gets no boost", -72.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        matcher.reset();
        const auto trace = runAt (3.0f, c.processedGainDb);

        EXPECT_NEAR (trace.back().gainDb, c.expectedGainDb, 0.01f) << c.description;
        // The end value alone would miss an overshoot, so the whole path has to stay between 0 dB
        // and the expected gain.
        for (const auto& s : trace)
        {
            ASSERT_GE (s.gainDb, std::min (0.0f, c.expectedGainDb) - 1e-4f) << c.description << " at " << s.time;
            ASSERT_LE (s.gainDb, std::max (0.0f, c.expectedGainDb) + 1e-4f) << c.description << " at " << s.time;
        }
    }
}

TEST_F (LevelMatchTest, TheBoostAllowedRampsFromNoneAtMinus75dBToFullAtMinus60dBOfProcessedLevel)
{
    struct Case
    {
        const char* description;
        float processedLevelDb; // K-weighted, absolute
        bool mono;
        float expectedBoostDb;
    };
    // The boost allowed grows evenly over 15 dB of level: 12 * (level + 75) / 15 gives 4 dB at -70
    // and 8 dB at -65, and from -60 upwards the full 12. The input is so much louder that this
    // limit decides the result in each row.
    const Case cases[] = {
        { "stereo at -70 dB", -70.0f, false, 4.0f },
        { "stereo at -65 dB", -65.0f, false, 8.0f },
        { "mono at -70 dB", -70.0f, true, 4.0f },
        { "mono at -55 dB", -55.0f, true, 12.0f },
    };

    // The amplitude of a 1 kHz sine whose K-weighted power is a given level.
    const auto gainAt1k = (float) std::pow (10.0, kWeightingDbAt1k (rate) / 20.0);
    // A sine of amplitude A has power A * A / 2, and the weighting multiplies it by the square of
    // its gain at 1 kHz. Solving for A gives this formula; at -70 dB, A is 4.47e-4 divided by that
    // gain.
    auto amplitudeFor   = [gainAt1k] (float levelDb)
    { return std::sqrt (2.0f * std::pow (10.0f, levelDb / 10.0f)) / gainAt1k; };

    for (const auto& c : cases)
    {
        matcher.reset();
        for (int k = 0; k < 7500; ++k)
        {
            fill (inputAmplitude, amplitudeFor (c.processedLevelDb));
            // Mono and stereo have to read the same level for the same sine, so the channels are
            // averaged. Adding them would put stereo 3 dB higher and give 6.4 dB at -70 instead of
            // 4.
            matcher.process (left.data(), c.mono ? nullptr : right.data(), dryLeft.data(),
                             c.mono ? nullptr : dryRight.data(), subBlock, true, true, false, false);
        }
        EXPECT_NEAR (matcher.getGainDb(), c.expectedBoostDb, 0.05f) << c.description;
    }
}

//==============================================================================
TEST_F (LevelMatchTest, BypassAndDeltaMonitoringHoldTheGainFadeItOutAndFreezeTheDecisionFor50msAfter)
{
    struct Case
    {
        const char* description;
        Flags freeze;
    };
    const Case cases[] = { { "bypass", { true, true, true, false } },
                           { "delta monitoring", { true, true, false, true } } };

    for (const auto& c : cases)
    {
        matcher.reset();
        runAt (1.0f, -6.0f);
        // After 1 s the gain is about 5.92 dB and still creeping towards 6, so exact equality
        // below shows a real freeze and not a gain that had settled anyway.
        const auto held = matcher.getGainDb();

        // While frozen the processed level changes: the decision must not follow it.
        const auto frozen = runAt (0.3f, -12.0f, c.freeze);
        for (const auto& s : frozen)
        {
            ASSERT_EQ (s.gainDb, held) << c.description << " at " << s.time;
            const auto a = std::exp (-(s.time - subBlockSeconds) / engageTimeConstant),
                       b = std::exp (-(s.time + subBlockSeconds) / engageTimeConstant);
            ASSERT_LE (s.engage, a + 1e-4f) << c.description << " fade-out at " << s.time;
            ASSERT_GE (s.engage, std::min (b, 1e-5f) - 1e-4f) << c.description << " fade-out at " << s.time;
        }
        // After 0.3 s the fade has dropped to exp (-0.3 / 0.035), about 1.9e-4, so a held gain of
        // nearly 6 dB hardly shows.
        EXPECT_NEAR (frozen.back().appliedGain, 1.0f, 1e-3f) << c.description;

        const auto after = runAt (0.3f, -12.0f);
        for (const auto& s : after)
        {
            // Leaving the freeze does not restart the decision at once: the gain must stay
            // bit-equal to the held value until the hold-off is over.
            if (s.time <= holdOffSeconds)
            {
                ASSERT_EQ (s.gainDb, held) << c.description << " hold-off at " << s.time;
            }
            // The fade-in starts straight away, during the hold-off, so the old gain returns
            // before the decision moves on.
            if (s.time <= 0.2f)
            {
                ASSERT_NEAR (s.engage, 1.0f - std::exp (-s.time / engageTimeConstant), 0.02f) << c.description;
            }
        }
        // One more sub-block is passed over, so the snapshot looked at has had time to move. The
        // target is now 12 dB, so the gain must have risen.
        const auto resumed = firstWhere (after,
                                         [] (const Snapshot& s) { return s.time > holdOffSeconds + subBlockSeconds; });
        ASSERT_TRUE (resumed.has_value());
        EXPECT_GT (resumed->gainDb, held) << c.description << ": tracking resumes after the hold-off";
    }
}

TEST_F (LevelMatchTest, SilenceKeepsTheGainThenDecaysItAfter1Point5sAndTheNextSignalReacquires)
{
    struct Case
    {
        const char* description;
        float processedDuringSilence;
        float idleAfterSeconds; // since the matcher noticed the silence
    };
    // The hum has amplitude 2.5e-4, so its mean power is 2.5e-4 squared over 2, or 3.1e-8, which
    // is -75 dB.
    const Case cases[] = {
        { "processed output silent too: idles at once", 0.0f, 0.0f },
        { "processed output still humming at -75 dB: idles after 0.5 s", 2.5e-4f, 0.5f },
    };

    for (const auto& c : cases)
    {
        matcher.reset();
        runAt (3.0f, -6.0f);

        const auto silence = run (3.0f, c.processedDuringSilence, {}, 0.0f);
        // The meters take a while to ring out after the input stops, so the silence is dated from
        // the first snapshot that is no longer tracking, not from the start of this run.
        const auto silent  = firstWhere (silence, [] (const Snapshot& s) { return s.state != LevelMatch::Tracking; });
        ASSERT_TRUE (silent.has_value()) << c.description;
        EXPECT_LT (silent->time, 0.3f) << c.description << ": the fast meter notices silence";
        const auto held = silent->gainDb;

        // Snapshots carry the time at the end of their sub-block; going back one gives the moment
        // the silence began to count.
        const auto start = silent->time - subBlockSeconds;
        const auto idle  = firstWhere (silence, [] (const Snapshot& s) { return s.state == LevelMatch::Idle; });
        ASSERT_TRUE (idle.has_value()) << c.description;
        // Idling at once still shows up at the end of the first silent sub-block, one sub-block
        // after start, so that is the smallest delay that can be expected.
        EXPECT_NEAR (idle->time - start, std::max (c.idleAfterSeconds, subBlockSeconds), subBlockSeconds)
            << c.description;

        for (const auto& s : silence)
        {
            if (s.time < silent->time)
            {
                continue; // still tracking the ring-out of the signal
            }
            // The gain is held bit for bit for 1.5 s and then falls exponentially in dB: from 6 dB
            // it would be at 6 * exp (-0.5) = 3.64 dB one second into the decay. The two
            // sub-blocks around the change-over are not checked.
            if (s.time - start < 1.5f - subBlockSeconds)
            {
                ASSERT_EQ (s.gainDb, held) << c.description << " at " << s.time;
            }
            else if (s.time - start > 1.5f + subBlockSeconds)
            {
                ASSERT_NEAR (s.gainDb, held * std::exp (-0.5f * (s.time - start - 1.5f)), 0.01f)
                    << c.description << " decays with a 2 s time constant at " << s.time;
            }
        }

        // 10 ms is shorter than the 40 ms of measuring, so a new acquisition cannot be finished
        // yet and must still be visible as such.
        const auto next = runAt (0.01f, -6.0f);
        EXPECT_EQ (next.back().state, LevelMatch::Acquiring) << c.description;
    }
}

TEST_F (LevelMatchTest, ASignalReturningBeforeTheDecayTracksOnWithTheHeldGain)
{
    runAt (3.0f, -6.0f);
    const auto held = matcher.getGainDb();

    // One second of silence is shorter than the 1.5 s hold, so the old gain is still there when
    // the signal returns, and tracking continues without a new measurement.
    run (1.0f, 0.0f, {}, 0.0f);
    const auto next = runAt (0.01f, -6.0f);

    EXPECT_EQ (next.front().state, LevelMatch::Tracking);
    EXPECT_NEAR (next.back().gainDb, held, 0.01f);
}

//==============================================================================
TEST_F (LevelMatchTest, NonFiniteSamplesNeverMakeTheAppliedGainNonFinite)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* description;
        // The pointers refer to the fixture's own buffers, which stay in place for the whole test.
        std::vector<std::pair<float*, float>> poison;
        float recoverySeconds; // a meter that saw a huge level needs a while to forget it
    };
    // The huge values are finite, but their squares are not: 1e30 squared is 1e60, far above the
    // largest float of about 3.4e38. They therefore pass a check on the samples alone and test the
    // arithmetic behind it.
    const Case cases[] = {
        { "NaN in the dry left", { { dryLeft.data(), nan } }, 3.0f },
        { "+inf in the processed right", { { right.data(), inf } }, 3.0f },
        { "-inf in the dry right", { { dryRight.data(), -inf } }, 3.0f },
        { "NaN and infinity everywhere",
          { { left.data(), nan }, { right.data(), -inf }, { dryLeft.data(), inf }, { dryRight.data(), nan } },
          3.0f },
        { "huge finite samples in the input", { { dryLeft.data(), 1.0e30f }, { dryRight.data(), -3.0e38f } }, 15.0f },
        { "huge finite samples in both signals",
          { { left.data(), 1.0e25f }, { right.data(), 1.0e30f }, { dryLeft.data(), 1.0e25f }, { dryRight.data(), 1.0e30f } },
          15.0f },
    };

    for (const auto& c : cases)
    {
        matcher.reset();
        runAt (3.0f, -6.0f);

        // 300 sub-blocks are 0.2 s. With k % subBlock the bad sample moves on by one each time, so
        // each position in the sub-block is hit at least nine times.
        for (int k = 0; k < 300; ++k)
        {
            fill (inputAmplitude, inputAmplitude * dbToGain (-6.0f));
            // Done after fill(), which would otherwise overwrite the bad values.
            for (const auto& [buffer, value] : c.poison)
                buffer[(size_t) (k % subBlock)] = value;

            matcher.process (left.data(), right.data(), dryLeft.data(), dryRight.data(), subBlock, true, true, false,
                             false);
            ASSERT_TRUE (std::isfinite (matcher.getAppliedGain())) << c.description << ", sub-block " << k;
            ASSERT_GE (matcher.getGainDb(), -18.0f) << c.description;
            ASSERT_LE (matcher.getGainDb(), 12.0f) << c.description;
        }

        // Once the damage stops the meters work again.
        const auto trace = runAt (c.recoverySeconds, -6.0f);
        // Getting back to 6 dB shows that no bad value stayed behind in the filters or followers,
        // where it could circulate for good.
        EXPECT_NEAR (trace.back().gainDb, 6.0f, 0.05f) << c.description;
    }
}

//==============================================================================
TEST_F (LevelMatchTest, SwitchedOffItKeepsDecidingButLeavesTheSamplesAloneAndFadesInWhenSwitchedOn)
{
    const auto off = runAt (3.0f, -6.0f, { false, true, false, false });
    EXPECT_NEAR (off.back().gainDb, 6.0f, 0.01f) << "the decision runs while switched off";
    // Exactly zero, not merely small: the switch keeps the gain from being applied at all while
    // the decision goes on.
    EXPECT_EQ (off.back().engage, 0.0f);
    EXPECT_EQ (left, processedCopy) << "samples untouched";

    const auto on = runAt (0.3f, -6.0f);
    for (const auto& s : on)
    {
        // The fade acts on the gain in dB, so the expected value is gainDb times 1 - exp (-t /
        // 0.035). At 35 ms a gain of 6 dB is applied as 6 * 0.632 = 3.79 dB.
        const auto appliedDb = 20.0f * std::log10 (s.appliedGain);
        const auto a         = s.gainDb * (1.0f - std::exp (-(s.time - subBlockSeconds) / engageTimeConstant));
        const auto b         = s.gainDb * (1.0f - std::exp (-(s.time + subBlockSeconds) / engageTimeConstant));
        ASSERT_GE (appliedDb, a - 1e-3f) << "fade-in at " << s.time;
        ASSERT_LE (appliedDb, b + 1e-3f) << "fade-in at " << s.time;
    }

    runAt (0.5f, -6.0f, { false, true, false, false });
    runAt (0.01f, -6.0f, { false, true, false, false });
    // A pure exponential would still be at about 6e-7 after 0.5 s, enough to keep a float gain off
    // 1. Exact equality therefore needs the fade to end at a true zero.
    EXPECT_EQ (matcher.getAppliedGain(), 1.0f);
    EXPECT_EQ (left, processedCopy) << "untouched again once faded out";
}

TEST_F (LevelMatchTest, WithBothFiltersOffTheGainReturnsTo0dBAndFadesOut)
{
    runAt (1.0f, -6.0f);
    const auto held = matcher.getGainDb();

    const auto trace = runAt (1.0f, -6.0f, { true, false, false, false });
    // The return starts at once, with no measuring or hold-off before it, and uses the 0.15 s
    // constant for falling gains.
    expectFollows (
        trace, [held] (float t) { return held * std::exp (-t / 0.15f); }, 0.0f, 1.0f, "return to 0 dB");
    EXPECT_EQ (trace.back().engage, 0.0f);
    EXPECT_EQ (trace.back().state, LevelMatch::Tracking) << "the state machine is left as it was";
    EXPECT_EQ (left, processedCopy);
}

TEST_F (LevelMatchTest, TheGainRampsLinearlyAcrossEachSubBlock)
{
    runAt (0.1f, -6.0f);
    const auto before = matcher.getAppliedGain();
    runAt (subBlockSeconds, -6.0f);
    const auto after = matcher.getAppliedGain();
    // Makes sure the gain really moved during this sub-block; with a settled gain, the ramp check
    // below would pass for a constant as well.
    ASSERT_GT (after - before, 1e-3f);

    for (int j = 0; j < subBlock; ++j)
    {
        // Near the zero crossings the quotient is mostly rounding error, so those samples are left
        // out.
        if (std::abs (processedCopy[(size_t) j]) > 1e-2f)
        {
            // Sample j gets (j + 1) / 32 of the step. The first sample has thus already moved and
            // the last one reaches the new gain exactly, so the next sub-block goes on without a
            // jump or a repeated value.
            EXPECT_NEAR (left[(size_t) j] / processedCopy[(size_t) j],
                         before + (float) (j + 1) * (after - before) / (float) subBlock, 1e-5f)
                << "sample " << j;
        }
    }
}

TEST_F (LevelMatchTest, AMonoCallMeasuresAndCorrectsLeftOnly)
{
    struct Case
    {
        const char* description;
        bool passRight, passDryRight;
    };
    // One missing right pointer is enough to make the call mono, whichever signal it belongs to.
    const Case cases[] = { { "right null", false, true },
                           { "dry right null", true, false },
                           { "both null", false, false } };

    for (const auto& c : cases)
    {
        matcher.reset();
        for (int k = 0; k < 4500; ++k)
        {
            fill (inputAmplitude, inputAmplitude * dbToGain (-6.0f));
            for (size_t i = 0; i < right.size(); ++i)
                right[i] = i % 2 == 0 ? 0.9f : -0.9f; // loud where the K-weighting lifts: would pull a stereo meter off
            matcher.process (left.data(), c.passRight ? right.data() : nullptr, dryLeft.data(),
                             c.passDryRight ? dryRight.data() : nullptr, subBlock, true, true, false, false);
        }
        EXPECT_NEAR (matcher.getGainDb(), 6.0f, 0.01f) << c.description;
        EXPECT_NEAR (left.back() / processedCopy.back(), dbToGain (6.0f), 1e-3f) << c.description;
        // The last index, 31, is odd, so it was filled with -0.9. This matters most in the case
        // that does pass a right buffer: it must be neither measured nor written.
        EXPECT_EQ (right.back(), -0.9f) << c.description << ": right untouched";
    }
}

TEST_F (LevelMatchTest, NullPointersAndEmptyBlocksDoNothing)
{
    runAt (0.5f, -6.0f);
    const auto gain    = matcher.getGainDb();
    const auto applied = matcher.getAppliedGain();
    // Fresh samples at a new level: had any of the calls below run, the gain would move and the
    // buffers would differ from processedCopy.
    fill (inputAmplitude, 0.1f);

    // Each call breaks one precondition: no left output, no dry left, a length of zero, a negative
    // length. All of them must return before any state or sample changes.
    matcher.process (nullptr, right.data(), dryLeft.data(), dryRight.data(), subBlock, true, true, false, false);
    matcher.process (left.data(), right.data(), nullptr, dryRight.data(), subBlock, true, true, false, false);
    matcher.process (left.data(), right.data(), dryLeft.data(), dryRight.data(), 0, true, true, false, false);
    matcher.process (left.data(), right.data(), dryLeft.data(), dryRight.data(), -5, true, true, false, false);

    EXPECT_EQ (matcher.getGainDb(), gain);
    EXPECT_EQ (matcher.getAppliedGain(), applied);
    EXPECT_EQ (left, processedCopy);
    EXPECT_EQ (right, processedCopy);
}

//==============================================================================
TEST (LevelMatchRealTime, ProcessNeitherAllocatesNorLocksInAnyState)
{
    using Tolvane::Testing::ScopedAllocationCounter;
    constexpr int blockSize = 512;

    LevelMatch matcher;
    matcher.prepare (rate, blockSize);

    // All buffers are allocated up front, so only the matcher's own work falls inside the counted
    // call.
    std::vector<float> left (blockSize), right (blockSize), dryLeft (blockSize), dryRight (blockSize);
    std::set<int> statesSeen;
    bool sawFading = false, sawUntouched = false;
    long position = 0;

    struct Segment
    {
        const char* description;
        float seconds, dryAmplitude, processedAmplitude;
        Flags flags;
        bool mono = false, poisoned = false;
    };
    // Each segment starts from the state the one before it left, so the order is part of the test:
    // the hold-offs, for example, only happen right after a bypass or delta segment.
    const Segment segments[] = {
        { "idle before any signal", 0.1f, 0.0f, 0.0f, {} },
        { "acquiring, then tracking", 0.6f, 0.5f, 0.25f, {} },
        { "silent while the processed output still hums", 0.6f, 0.0f, 2.5e-4f, {} },
        { "idle, then decaying", 2.0f, 0.0f, 0.0f, {} },
        { "reacquiring", 0.3f, 0.5f, 0.25f, {} },
        { "bypassed", 0.2f, 0.5f, 0.25f, { true, true, true, false } },
        { "hold-off after bypass", 0.1f, 0.5f, 0.25f, {} },
        { "delta monitoring", 0.2f, 0.5f, 0.1f, { true, true, false, true } },
        { "hold-off after delta", 0.1f, 0.5f, 0.25f, {} },
        { "switched off: fading out, then untouched", 0.6f, 0.5f, 0.25f, { false, true, false, false } },
        { "switched on: fading in, engaged", 0.6f, 0.5f, 0.25f, {} },
        { "filters off", 0.3f, 0.5f, 0.25f, { true, false, false, false } },
        { "non-finite samples", 0.2f, 0.5f, 0.25f, {}, false, true },
        { "mono", 0.3f, 0.5f, 0.25f, {}, true },
    };

    for (const auto& segment : segments)
    {
        const auto numBlocks = (int) std::lround ((double) segment.seconds * rate / blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                // 0.1309 radians per sample is 2 * pi / 48, or 1 kHz at 48 kHz.
                const auto phase    = (float) std::sin (0.1309 * (double) position);
                dryLeft[(size_t) i] = dryRight[(size_t) i] = segment.dryAmplitude * phase;
                left[(size_t) i] = right[(size_t) i] = segment.processedAmplitude * phase;
            }
            if (segment.poisoned)
            {
                left[7]    = std::numeric_limits<float>::quiet_NaN();
                dryLeft[9] = std::numeric_limits<float>::infinity();
            }

            const auto& f = segment.flags;
            // Created only now, after the buffers are filled, so that the call to process is what
            // gets counted.
            const ScopedAllocationCounter counter;
            matcher.process (left.data(), segment.mono ? nullptr : right.data(), dryLeft.data(),
                             segment.mono ? nullptr : dryRight.data(), blockSize, f.levelMatchOn, f.filtersActive,
                             f.bypassed, f.deltaMonitoring);
            ASSERT_EQ (counter.getNumAllocations(), 0u) << segment.description;
            ASSERT_EQ (counter.getNumDeallocations(), 0u) << segment.description;
            ASSERT_EQ (counter.getNumLocks(), 0u) << segment.description;

            // Inserting into the set may allocate, so it has to come after the counts have been
            // checked.
            statesSeen.insert ((int) matcher.getState());
            sawFading    = sawFading || (matcher.getEngage() > 0.0f && matcher.getEngage() < 1.0f);
            // Both conditions are needed: only with the fade at zero and a gain of exactly 1 are
            // the samples left alone, a different path from fading.
            sawUntouched = sawUntouched || (matcher.getEngage() == 0.0f && matcher.getAppliedGain() == 1.0f);
        }
    }

    EXPECT_EQ (statesSeen.size(), 4u) << "every state was visited";
    EXPECT_TRUE (sawFading);
    EXPECT_TRUE (sawUntouched);
}
//==============================================================================
// The meters' fast paths against a plain scalar model of the per-sample arithmetic, bit for bit.

using Tolvane::Testing::SimdTargetNamer;
using Tolvane::Testing::SimdTargetTest;

bool sameBits (float a, float b)
{
    // Stricter than ==, which treats 0 and -0 as equal and a NaN as different from itself.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** The states of one K-weighting stage of one signal. */
struct ReferenceState
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** One K-weighting stage of one signal, direct form I, guarded as the meters must be. */
float referenceStage (const LevelMatch::Biquad& c, ReferenceState& z, float x)
{
    // The bad sample is dropped: it yields 0 and never enters the history, so the next good sample
    // carries on from the old states.
    if (! std::isfinite (x))
        return 0.0f;

    // The grouping is part of the contract. Float addition is not associative, so adding the terms
    // in another order could change the last bit and fail the comparison.
    const float y = (((c.b1 * z.x1 + c.b2 * z.x2) - c.a2 * z.y2) + c.b0 * x) - c.a1 * z.y1;

    // The input was finite but the result overflowed. Keeping it would feed it back through y1 and
    // y2, so the whole stage starts again from zero.
    if (! std::isfinite (y))
    {
        z = {};
        return 0.0f;
    }

    // The right-hand side is built in full before it is assigned, so z.x1 and z.y1 are still the
    // old values when they move into x2 and y2.
    z = { x, z.x1, y, z.y1 };
    return y;
}

/** The meters one sample at a time: K-weighted squares (capped), and for every 32 samples the powers'
    one-poles from rest, sums and peak. A signal that is not metered squares to 0 and keeps its states. */
struct ReferenceMeters
{
    // Limits each square, so the sums and followers stay finite even where k * k overflows:
    // std::min turns infinity into 1e12.
    static constexpr float ceiling    = 1.0e12f;
    static constexpr int numFollowers = 5; // the lanes the level match reads

    LevelMatch::Biquad shelf, highPass;
    ReferenceState states[2][4] {};
    float coefficient[8] {};
    Tolvane::SubBlockPowers powers[Tolvane::maxMeteredSubBlocks] {};

    void run (const Tolvane::MeterSources& sources, int numSamples, float weight)
    {
        // Starts at zero, which gives a signal that is not metered its square of 0 with no special
        // case further down.
        std::vector<std::array<float, 4>> squares ((size_t) numSamples);

        for (int lane = 0; lane < 4; ++lane)
        {
            // Skipping the lane before any filtering is what leaves its states as they were.
            if (sources.signal[lane] == nullptr)
                continue;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto shelved                 = referenceStage (shelf, states[0][lane], sources.signal[lane][i]);
                const auto k                       = referenceStage (highPass, states[1][lane], shelved);
                squares[(size_t) i][(size_t) lane] = std::min (k * k, ceiling);
            }
        }

        for (int i = 0; i < numSamples; ++i)
        {
            auto& r = powers[i / 32];
            // Each group of 32 begins at zero, so a result does not depend on what an earlier
            // sub-block or an earlier run left in the same place.
            if (i % 32 == 0)
                r = {};

            const auto& square = squares[(size_t) i];
            // Signals 0 and 1 are the dry pair, 2 and 3 the processed pair. A weight of 0.5 makes
            // their sum an average; mono uses 1 because its second square is 0.
            const float p      = (square[0] + square[1]) * weight;
            const float q      = (square[2] + square[3]) * weight;

            // lane % 4 < 2 sends the dry power p to lanes 0, 1 and 4 and the processed power q to
            // lanes 2 and 3.
            for (int lane = 0; lane < numFollowers; ++lane)
                r.followedFromRest[lane] = r.followedFromRest[lane] * coefficient[lane]
                                           + (1.0f - coefficient[lane]) * (lane % 4 < 2 ? p : q);

            r.drySum += p;
            r.processedSum += q;
            r.dryPeak = std::max (r.dryPeak, p);
        }
    }
};

/** The fast meters, set up like the reference, run the way the level match runs them. */
struct FastMeters
{
    Tolvane::LevelMeters meters;
    Tolvane::PowerFollowers followers;
    Tolvane::SubBlockPowers powers[Tolvane::maxMeteredSubBlocks] {};

    void run (const Tolvane::MeterSources& sources, int numSamples, float weight)
    {
        // The quick path may refuse a span, and the guarded one then does all of it again with the
        // same meters. The states can only match the reference if a refusal leaves them as they
        // were.
        if (! Tolvane::meterUnguarded (meters, sources, numSamples, weight, ReferenceMeters::ceiling, followers, powers))
            Tolvane::meterGuarded (meters, sources, numSamples, weight, ReferenceMeters::ceiling, followers, powers);
    }
};

void expectSameMeters (const ReferenceMeters& r, const FastMeters& f, int numSamples, const std::string& where)
{
    for (int stage = 0; stage < 2; ++stage)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& z = r.states[stage][lane];
            const auto& m = f.meters;
            ASSERT_TRUE (sameBits (z.x1, m.x1[stage][lane])) << where << " x1 " << stage << lane;
            ASSERT_TRUE (sameBits (z.x2, m.x2[stage][lane])) << where << " x2 " << stage << lane;
            ASSERT_TRUE (sameBits (z.y1, m.y1[stage][lane])) << where << " y1 " << stage << lane;
            ASSERT_TRUE (sameBits (z.y2, m.y2[stage][lane])) << where << " y2 " << stage << lane;
        }
    }

    // Counts a short last sub-block too: 33 samples give blocks 0 and 1.
    for (int block = 0; block * 32 < numSamples; ++block)
    {
        const auto& expected = r.powers[block];
        const auto& actual   = f.powers[block];
        const auto at        = where + ", sub-block " + std::to_string (block);
        for (int lane = 0; lane < ReferenceMeters::numFollowers; ++lane)
            ASSERT_TRUE (sameBits (expected.followedFromRest[lane], actual.followedFromRest[lane]))
                << at << " follower " << lane;

        ASSERT_TRUE (sameBits (expected.drySum, actual.drySum)) << at;
        ASSERT_TRUE (sameBits (expected.processedSum, actual.processedSum)) << at;
        ASSERT_TRUE (sameBits (expected.dryPeak, actual.dryPeak)) << at;
    }
}

using LevelMatchMetersOnTarget = SimdTargetTest;

TEST_P (LevelMatchMetersOnTarget, MeterBitForBitAsThePlainPerSampleArithmetic)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Segment
    {
        const char* description;
        float dryAmplitude, processedAmplitude;
        bool mono, delta;
        std::vector<std::pair<int, float>> poison; // (signal * 32 + sample, value)
    };
    // The states carry over from row to row, so each row also tests what the one before left
    // behind. The last returns to a normal level after the overflows, to show that both meters
    // recover alike.
    const Segment segments[] = {
        { "silence", 0.0f, 0.0f, false, false, {} },
        { "stereo music level", 0.5f, 0.2f, false, false, {} },
        { "mono", 0.5f, 0.2f, true, false, {} },
        { "delta monitoring", 0.5f, 0.2f, false, true, {} },
        { "denormal level", 1.0e-38f, 1.0e-39f, false, false, {} },
        { "NaN on the dry left", 0.5f, 0.2f, false, false, { { 5, nan } } },
        { "infinity on the processed right", 0.5f, 0.2f, false, false, { { 3 * 32 + 30, -inf } } },
        { "NaN and infinity on every signal",
          0.5f,
          0.2f,
          false,
          false,
          { { 0, nan }, { 32 + 1, inf }, { 64 + 31, nan }, { 96, -inf } } },
        { "NaN in mono, where the right is not metered", 0.5f, 0.2f, true, false, { { 12, nan } } },
        { "a level whose squares overflow", 1.0e20f, 3.0e19f, false, false, {} },
        { "the largest floats, blowing up the stages", 3.0e38f, -3.0e38f, false, false, {} },
        { "back to a normal level", 0.5f, 0.2f, false, false, {} },
    };

    LevelMatch design;
    design.prepare (48000.0, 512);

    {
        ReferenceMeters reference;
        reference.shelf    = design.getPreFilter();
        reference.highPass = design.getRlbFilter();
        FastMeters fast;

        for (int stage = 0; stage < 2; ++stage)
        {
            // Every lane gets the same coefficients, because the four signals share one weighting;
            // the lanes differ only in their input and states.
            const auto& c = stage == 0 ? reference.shelf : reference.highPass;
            for (int lane = 0; lane < 4; ++lane)
            {
                fast.meters.b0[stage][lane] = c.b0;
                fast.meters.b1[stage][lane] = c.b1;
                fast.meters.b2[stage][lane] = c.b2;
                fast.meters.a1[stage][lane] = c.a1;
                fast.meters.a2[stage][lane] = c.a2;
            }
        }
        const float coefficients[8] = { 0.998f, 0.9999f, 0.9999f, 0.9995f, 0.9995f, 0.9f, 0.5f, 0.0f };
        for (int lane = 0; lane < 8; ++lane)
        {
            reference.coefficient[lane] = fast.followers.coefficient[lane] = coefficients[lane];
            // The complement is stored ahead of time but must be the same float that the reference
            // computes as 1 - coefficient. Lane 7 has 0 for both, so it stays at 0 whatever the
            // input.
            fast.followers.complement[lane] = lane == 7 ? 0.0f : 1.0f - coefficients[lane];
        }

        long position   = 0;
        int shortLength = 0;

        for (const auto& segment : segments)
        {
            for (int step = 0; step < 12; ++step)
            {
                // Every sub-block length from 1 to 32 comes up, alone and as the last of a longer span.
                shortLength       = shortLength % 32 + 1;
                const auto length = step % 3 == 2 ? (step * 37 % Tolvane::maxMeteredSubBlocks) * 32 + shortLength
                                                  : shortLength;
                // Reached with a short span on two steps out of three. Each third step puts whole
                // sub-blocks in front, up to one less than the maximum, so with the short end the
                // span never exceeds maxMeteredSubBlocks.
                std::vector<std::vector<float>> signals (4, std::vector<float> ((size_t) length));
                for (int i = 0; i < length; ++i, ++position)
                {
                    const auto phase = (float) std::sin (0.0731 * (double) position)
                                       + 0.25f * (float) std::sin (1.9 * (double) position);
                    // The four signals have different scales and signs, so two lanes swapped by
                    // mistake would not give the same states.
                    signals[0][(size_t) i] = segment.dryAmplitude * phase;
                    signals[1][(size_t) i] = -0.7f * segment.dryAmplitude * phase;
                    signals[2][(size_t) i] = segment.processedAmplitude * phase;
                    signals[3][(size_t) i] = 1.3f * segment.processedAmplitude * phase;
                }
                // The index is split again here: 3 * 32 + 30 is sample 30 of signal 3, the
                // processed right. It is left out when the span has 30 samples or fewer, and in
                // longer spans it falls in the first sub-block.
                for (const auto& [where, value] : segment.poison)
                    if (where % 32 < length)
                        signals[(size_t) (where / 32)][(size_t) (where % 32)] = value;

                // Mono removes both right signals and delta monitoring both processed ones, which
                // gives the meters each pattern of gaps used in this test.
                const Tolvane::MeterSources sources { { signals[0].data(), segment.mono ? nullptr : signals[1].data(),
                                                        segment.delta ? nullptr : signals[2].data(),
                                                        segment.mono || segment.delta ? nullptr : signals[3].data() } };
                const auto weight = segment.mono ? 1.0f : 0.5f;

                // Both sides see the same span once, in the same order, so their states stay
                // comparable for the next one.
                reference.run (sources, length, weight);
                fast.run (sources, length, weight);
                expectSameMeters (reference, fast, length,
                                  std::string (segment.description) + ", span " + std::to_string (step));

                // All eight lanes are checked, including the three that the reference does not
                // compute.
                for (int lane = 0; lane < 8; ++lane)
                    ASSERT_TRUE (std::isfinite (fast.powers[0].followedFromRest[lane])) << segment.description;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, LevelMatchMetersOnTarget,
                          ::testing::ValuesIn (Tolvane::Testing::runnableSimdTargets()), SimdTargetNamer());

/** What a matcher left behind after one call. */
struct MatcherTrace
{
    std::vector<float> left, right;
    float gainDb, targetGainDb, appliedGain, engage;
    LevelMatch::State state;

    bool operator== (const MatcherTrace& o) const
    {
        // Compared as bytes because the outputs may hold a NaN, which == would find different from
        // itself. Comparing the left sizes is enough: both channels of a trace are created with
        // the same length.
        return left.size() == o.left.size() && std::memcmp (left.data(), o.left.data(), left.size() * sizeof (float)) == 0
               && std::memcmp (right.data(), o.right.data(), right.size() * sizeof (float)) == 0
               && sameBits (gainDb, o.gainDb) && sameBits (targetGainDb, o.targetGainDb)
               && sameBits (appliedGain, o.appliedGain) && sameBits (engage, o.engage) && state == o.state;
    }
};

/** Drives a matcher through every state with odd lengths, mono, non-finite and huge samples. */
std::vector<MatcherTrace> runMatcherThroughEveryState()
{
    constexpr int blockSize = 512;
    LevelMatch matcher;
    matcher.prepare (rate, blockSize);

    struct Segment
    {
        const char* description;
        float seconds, dryAmplitude, processedAmplitude;
        Flags flags;
        bool mono = false, poisoned = false;
    };
    const Segment segments[] = {
        { "idle before any signal", 0.1f, 0.0f, 0.0f, {} },
        { "acquiring, then tracking", 0.6f, 0.5f, 0.25f, {} },
        { "silent while the processed output still hums", 0.6f, 0.0f, 2.5e-4f, {} },
        { "idle, then decaying", 2.0f, 0.0f, 0.0f, {} },
        { "reacquiring", 0.3f, 0.5f, 0.25f, {} },
        { "bypassed", 0.2f, 0.5f, 0.25f, { true, true, true, false } },
        { "delta monitoring", 0.2f, 0.5f, 0.1f, { true, true, false, true } },
        { "switched off", 0.3f, 0.5f, 0.25f, { false, true, false, false } },
        { "filters off", 0.3f, 0.5f, 0.25f, { true, false, false, false } },
        { "non-finite samples", 0.2f, 0.5f, 0.25f, {}, false, true },
        { "huge samples", 0.2f, 1.0e25f, 3.0e24f, {} },
        { "mono, louder out", 0.3f, 0.5f, 0.9f, {}, true },
    };

    std::vector<MatcherTrace> traces;
    long position = 0;
    int call      = 0;

    for (const auto& segment : segments)
    {
        // Counted in full blocks of 512 although many calls are shorter, so a segment usually
        // lasts less than its seconds say. The check on visited states in the calling test guards
        // against segments becoming too short.
        const auto numBlocks = (int) std::lround ((double) segment.seconds * rate / blockSize);

        for (int block = 0; block < numBlocks; ++block, ++call)
        {
            // Odd lengths leave a short last sub-block.
            const auto length = call % 3 == 0 ? blockSize : 1 + (call * 97) % blockSize;
            // Every third call is a full block. Call 1, for example, has 1 + 97 = 98 samples:
            // three sub-blocks of 32 and one of 2.
            std::vector<float> dryLeft ((size_t) length), dryRight ((size_t) length), processedLeft ((size_t) length),
                processedRight ((size_t) length);

            for (size_t i = 0; i < (size_t) length; ++i, ++position)
            {
                const auto phase = (float) std::sin (0.1309 * (double) position);
                dryLeft[i] = dryRight[i] = segment.dryAmplitude * phase;
                processedLeft[i]         = segment.processedAmplitude * phase;
                // Scaled differently from the left, so that mixing up the channels would show in
                // the traces.
                processedRight[i]        = 0.8f * segment.processedAmplitude * phase;
            }
            if (segment.poisoned)
            {
                // The first and last samples are the edges where a vector loop enters and leaves
                // the block. With a length of 1 both fall on index 0, but in different buffers.
                processedLeft[0] = std::numeric_limits<float>::quiet_NaN();
                dryLeft.back()   = std::numeric_limits<float>::infinity();
            }

            const auto& f = segment.flags;
            matcher.process (processedLeft.data(), segment.mono ? nullptr : processedRight.data(), dryLeft.data(),
                             segment.mono ? nullptr : dryRight.data(), length, f.levelMatchOn, f.filtersActive,
                             f.bypassed, f.deltaMonitoring);
            // The buffers are copied after processing, so a trace holds the output samples as well
            // as the decision behind them.
            traces.push_back ({ processedLeft, processedRight, matcher.getGainDb(), matcher.getTargetGainDb(),
                                matcher.getAppliedGain(), matcher.getEngage(), matcher.getState() });
        }
    }

    return traces;
}

using LevelMatchOnTarget = SimdTargetTest;

TEST_P (LevelMatchOnTarget, GivesTheSameMatcherBitForBitThroughEveryStateAsTheScalarEmulation)
{
    const auto traces = runMatcherThroughEveryState();

    std::vector<MatcherTrace> emulated;
    {
        // Each run builds its own matcher from scratch and makes the same signals, so the target
        // in force is the one thing that differs between the two.
        const Tolvane::Testing::ScopedSimdTarget lowest (Tolvane::SimdTargets::getRunnable().front());
        emulated = runMatcherThroughEveryState();
    }

    std::set<int> statesSeen;
    // An assertion, since the loop below uses one index for both lists.
    ASSERT_EQ (traces.size(), emulated.size());
    for (size_t call = 0; call < traces.size(); ++call)
    {
        ASSERT_TRUE (traces[call] == emulated[call]) << "call " << call;
        statesSeen.insert ((int) traces[call].state);
    }

    EXPECT_EQ (statesSeen.size(), 4u) << "every state was visited";
}

INSTANTIATE_TEST_SUITE_P (Targets, LevelMatchOnTarget, ::testing::ValuesIn (Tolvane::Testing::runnableSimdTargets()),
                          SimdTargetNamer());

//==============================================================================
TEST (LevelMatchConstruction, AnUnpreparedMatcherMetersAndMatchesExactlyAsOnePreparedFor44100Hz)
{
    LevelMatch unprepared, prepared;
    prepared.prepare (44100.0, 512);

    const std::pair<LevelMatch::Biquad, LevelMatch::Biquad> stages[] = {
        { unprepared.getPreFilter(), prepared.getPreFilter() }, { unprepared.getRlbFilter(), prepared.getRlbFilter() }
    };
    for (const auto& [a, b] : stages)
    {
        // Compared bit for bit: the default design has to be the very same filter, not just one
        // close to it.
        EXPECT_TRUE (sameBits (a.b0, b.b0) && sameBits (a.b1, b.b1) && sameBits (a.b2, b.b2) && sameBits (a.a1, b.a1)
                     && sameBits (a.a2, b.a2));
    }
    EXPECT_NE (unprepared.getPreFilter().b1, 0.0f) << "the high shelf is a real design, not the identity";

    // A processed signal 6 dB quieter: both must measure it and raise it the same way.
    std::vector<float> dry (44100), outputs[2];
    for (size_t i = 0; i < dry.size(); ++i)
        dry[i] = 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / 44100.0);

    LevelMatch* matchers[] = { &unprepared, &prepared };
    for (int m = 0; m < 2; ++m)
    {
        // Processing is in place, so each matcher gets its own copy; a shared one would hand the
        // second matcher samples already raised by the first.
        auto processed = dry;
        for (auto& s : processed)
            s *= 0.5f;
        auto processedRight = processed;
        // 100 calls of 441 samples, 10 ms each, end exactly at the end of the buffers. 441 is 13 *
        // 32 + 25, so each call also has a short last sub-block.
        for (int offset = 0; offset < (int) dry.size(); offset += 441)
            matchers[m]->process (processed.data() + offset, processedRight.data() + offset, dry.data() + offset,
                                  dry.data() + offset, 441, true, true, false, false);
        outputs[m] = processed;
    }

    // Halving is 6.02 dB. The tolerance is wide because after one second the slow tracking is
    // still closing the last of the gap; the exact comparison is the one between the two matchers.
    EXPECT_NEAR (unprepared.getGainDb(), 6.0f, 0.5f);
    EXPECT_TRUE (sameBits (unprepared.getGainDb(), prepared.getGainDb()));
    EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), dry.size() * sizeof (float)), 0);
}
} // namespace
