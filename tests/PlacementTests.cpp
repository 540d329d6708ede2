/*
 * Checks where the filters act in the stereo image, and that saturation, when off, leaves the
 * signal linear. Test signals run through a prepared FilterEngine, and the results are held
 * against a plain sample-by-sample model, a measured amplitude at one frequency, or the input's
 * exact bits. The later tests change the snapshot between blocks of a running engine and look
 * first for clicks and then for the time at which the new sound takes over. An engine carries
 * filter state from call to call, so comparisons that must start from silence use a new one.
 */
#include "dsp/FilterEngine.h"
#include "support/SimdTargetTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace Tolvane;

constexpr double rate = 48000.0;
constexpr auto pi     = juce::MathConstants<double>::pi;

using Signal = std::vector<float>;

struct Stereo
{
    Signal left, right;
};

// The parameters go in before prepare, so the engine is prepared with the snapshot in place. Tests
// that compare from sample 0 rely on its starting in that sound, with no fade from another one.
std::unique_ptr<FilterEngine> preparedEngine (const FilterParams& params)
{
    auto engine = std::make_unique<FilterEngine>();
    engine->setParameters (params);
    engine->prepare (rate, 512);
    return engine;
}

// The phase is computed from the sample index and not summed up, so it does not drift over long
// signals. It starts at zero, which makes two sines of one frequency differ only in amplitude and
// sign.
Signal sine (double frequency, float amplitude, int numSamples)
{
    Signal samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / rate);
    return samples;
}

// nextFloat gives 0 up to but not including 1, which is mapped to -amplitude up to amplitude. A
// fixed seed repeats the same samples on each run; giving left and right different seeds keeps
// both their sum and their difference busy.
Signal noise (int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    Signal samples ((size_t) numSamples);
    for (auto& s : samples)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

// Correlates the signal with a cosine and a sine of the frequency, so the result does not depend
// on phase. A sine of amplitude A gives a hypot of A * count / 2, which the last line scales back
// to A. This is exact only when count spans whole half periods: 12000 samples hold 12.5 periods of
// 50 Hz, 25 of 100 Hz and 3000 of 12 kHz. The sign is lost, so an inverted tone measures the same.
double amplitudeAt (const Signal& x, size_t start, size_t count, double frequency)
{
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < start + count; ++i)
    {
        re += (double) x[i] * std::cos (2.0 * pi * frequency * (double) i / rate);
        im += (double) x[i] * std::sin (2.0 * pi * frequency * (double) i / rate);
    }
    return 2.0 * std::hypot (re, im) / (double) count;
}

// The signal is taken by value because the engine works in place; the caller's input stays as it
// was for the comparison. The engine's filter states do move on.
Stereo processed (FilterEngine& engine, Stereo signal)
{
    engine.processStereo (signal.left.data(), signal.right.data(), (int) signal.left.size());
    return signal;
}

// Compares bytes and not values, so 0.0f and -0.0f count as different. The sizes are checked
// first, which keeps memcmp inside both buffers.
bool bitIdentical (const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Saturation is switched off so that the result can be predicted from the filter alone. Fields not
// set here keep the defaults of FilterParams, and the tests count on those for curve and
// resonance.
FilterParams linearHighPass (StereoPlacement placement, float frequency = 150.0f, FilterSlope slope = Slope24)
{
    FilterParams p;
    p.hpfEnabled   = true;
    p.hpfFreq      = frequency;
    p.hpfSlope     = slope;
    p.hpfPlacement = placement;
    p.saturation   = false;
    return p;
}

const char* nameOf (StereoPlacement placement)
{
    // The enum value is the index, so this order must follow StereoPlacement from 0 to 4. The
    // returned pointer refers to a string literal and outlives the local array.
    const char* names[] = { "Stereo", "Mid", "Side", "Left", "Right" };
    return names[(int) placement];
}

const StereoPlacement allPlacements[] = { StereoPlacement::Stereo, StereoPlacement::Mid, StereoPlacement::Side,
                                          StereoPlacement::Left, StereoPlacement::Right };

//==============================================================================
/** One filter at a placement the plain way: encode, filter the placed parts sample by sample, decode. */
class PlacedReference
{
public:
    PlacedReference (bool isHighPass, const FilterParams& p, StereoPlacement placementToUse)
        : placement (placementToUse)
    {
        // Both sections get the same design but keep separate states. Stereo uses both, Right uses
        // the second, and Left, Mid and Side use the first; an object has one placement for life,
        // so these never mix.
        for (auto* section : { &first, &second })
        {
            section->prepare (rate);
            section->updateCoefficients (isHighPass, isHighPass ? p.hpfFreq : p.lpfFreq,
                                         isHighPass ? p.hpfSlope : p.lpfSlope, isHighPass ? p.hpfCurve : p.lpfCurve,
                                         p.resonance);
        }
    }

    void process (float& left, float& right)
    {
        // Both parts are taken from the untouched inputs before a branch overwrites them. Left 0.2
        // and right 0.1 give mid 0.15 and side 0.05, and decoding as mid + side and mid - side
        // returns 0.2 and 0.1. The sums are in double, so the reference adds little rounding of
        // its own.
        const auto mid = 0.5 * ((double) left + (double) right), side = 0.5 * ((double) left - (double) right);
        switch (placement)
        {
            case StereoPlacement::Stereo:
                left  = first.processSample (left);
                right = second.processSample (right);
                return;
            case StereoPlacement::Left: left = first.processSample (left); return;
            case StereoPlacement::Right: right = second.processSample (right); return;
            case StereoPlacement::Mid:
            {
                // Only the mid goes through the filter. The side is added and subtracted as it
                // came in, so the difference between the channels survives.
                const auto filtered = (double) first.processSample ((float) mid);
                left                = (float) (filtered + side);
                right               = (float) (filtered - side);
                return;
            }
            case StereoPlacement::Side:
            {
                const auto filtered = (double) first.processSample ((float) side);
                left                = (float) (mid + filtered);
                right               = (float) (mid - filtered);
                return;
            }
        }
    }

private:
    StereoPlacement placement;
    FilterSection first, second;
};

FilterParams bothFilters (StereoPlacement hpfPlacement, StereoPlacement lpfPlacement)
{
    FilterParams p;
    // Both filters are on, with different cutoffs and slopes and some resonance, so that a filter
    // given the other one's settings would not match. Saturation is off below because the plain
    // model has none.
    p.hpfEnabled = p.lpfEnabled = true;
    p.hpfFreq                   = 300.0f;
    p.lpfFreq                   = 4000.0f;
    p.hpfSlope                  = Slope48;
    p.lpfSlope                  = Slope36;
    p.resonance                 = 0.4f;
    p.hpfPlacement              = hpfPlacement;
    p.lpfPlacement              = lpfPlacement;
    p.saturation                = false;
    return p;
}

/** The plain model's output for a snapshot: each enabled filter at its placement, in series. */
Stereo modelled (const FilterParams& p, const Stereo& input)
{
    // New references start from cleared states, as a newly prepared engine does. The high-pass
    // runs first, and the order counts: filtering the left alone and then the mid is not the same
    // as the mid and then the left.
    PlacedReference hp (true, p, p.hpfPlacement), lp (false, p, p.lpfPlacement);
    auto output = input;
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        if (p.hpfEnabled)
            hp.process (output.left[i], output.right[i]);
        if (p.lpfEnabled)
            lp.process (output.left[i], output.right[i]);
    }
    return output;
}

double largestDifference (const Stereo& a, const Stereo& b, size_t start, size_t end)
{
    // Covers both channels over start up to but not including end. The caller must keep end within
    // the signals' length, as nothing here checks it.
    auto largest = 0.0;
    for (auto i = start; i < end; ++i)
        largest = std::max ({ largest, std::abs ((double) a.left[i] - (double) b.left[i]),
                              std::abs ((double) a.right[i] - (double) b.right[i]) });
    return largest;
}

// Mid and side are encoded and decoded in single precision, and a filter placed on one of them runs there
// rather than on left and right: the output differs from the plain model by rounding alone, well inside this
// for noise of amplitude 0.5.
constexpr double placedRoundingBound = 1e-5;

using PlacementOnTarget = Testing::SimdTargetTest;

TEST_P (PlacementOnTarget, EveryPairOfPlacementsInSeriesMatchesThePlainModel)
{
    // Collects 35 snapshots: 25 pairs of placements with both filters on, and for each of the 5
    // placements one with the high-pass alone and one with the low-pass alone.
    std::vector<FilterParams> cases;
    for (const auto hpfPlacement : allPlacements)
    {
        for (const auto lpfPlacement : allPlacements)
            cases.push_back (bothFilters (hpfPlacement, lpfPlacement));

        // push_back copies the snapshot, so one variable can serve both single-filter cases by
        // flipping its two flags in between.
        auto alone       = bothFilters (hpfPlacement, hpfPlacement);
        alone.lpfEnabled = false;
        cases.push_back (alone);
        alone.lpfEnabled = true;
        alone.hpfEnabled = false;
        cases.push_back (alone);
    }

    const Stereo input { noise (4000, 0.5f, 3), noise (4000, 0.5f, 4) };

    for (const auto& p : cases)
    {
        // Each case gets its own engine, so no state leaks into the next. The temporary lives
        // until the end of this full expression, long enough for processed to use it by reference.
        const auto output = processed (*preparedEngine (p), input);
        EXPECT_LT (largestDifference (output, modelled (p, input), 0, input.left.size()), placedRoundingBound)
            << p.hpfEnabled << p.lpfEnabled << " " << nameOf (p.hpfPlacement) << " " << nameOf (p.lpfPlacement);
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, PlacementOnTarget, ::testing::ValuesIn (Testing::runnableSimdTargets()),
                          Testing::SimdTargetNamer());

TEST (Placement, AHighPassTouchesOnlyThePartItIsPlacedOn)
{
    // 50 Hz through a 150 Hz high-pass: what the placement covers is attenuated as designed, the rest is kept.
    FilterSection design;
    // The expected gain comes from a single section's own magnitude at 50 Hz. Its cutoff, slope,
    // curve and resonance must stay equal to what linearHighPass gives the engine, or the
    // expectation no longer describes the filter under test.
    design.prepare (rate);
    design.updateCoefficients (true, 150.0f, Slope24, 0.0f, 0.0f);
    const auto designed = (double) design.getMagnitudeAt (50.0f);

    const auto tone = sine (50.0, 0.5f, 24000);
    // Equal channels have a side of zero, and a channel paired with its negative has a mid of
    // zero. Each input therefore lies wholly inside or wholly outside a Mid or Side placement.
    auto antiPhase  = tone;
    for (auto& s : antiPhase)
        s = -s;

    struct Case
    {
        const char* name;
        StereoPlacement placement;
        Stereo input;
        double leftGain, rightGain; // expected, at 50 Hz
        bool leftKept, rightKept;   // bit for bit
    };

    // A gain of 1.0 marks a channel the filter should not change, and designed one it should
    // attenuate. The exact-bits flags are stricter and are set where the channel must come through
    // unaltered. Anti-phase through Mid is held to the gain alone.
    const std::vector<Case> cases {
        { "mono through Side", StereoPlacement::Side, { tone, tone }, 1.0, 1.0, true, true },
        { "anti-phase through Side", StereoPlacement::Side, { tone, antiPhase }, designed, designed, false, false },
        { "anti-phase through Mid", StereoPlacement::Mid, { tone, antiPhase }, 1.0, 1.0, false, false },
        { "mono through Mid", StereoPlacement::Mid, { tone, tone }, designed, designed, false, false },
        { "Left", StereoPlacement::Left, { tone, tone }, designed, 1.0, false, true },
        { "Right", StereoPlacement::Right, { tone, tone }, 1.0, designed, true, false },
        { "Stereo", StereoPlacement::Stereo, { tone, antiPhase }, designed, designed, false, false },
    };

    for (const auto& c : cases)
    {
        auto engine       = preparedEngine (linearHighPass (c.placement));
        const auto output = processed (*engine, c.input);

        // Only the second half is measured, which leaves the first quarter of a second for the
        // filter's start-up transient to die away. Dividing by the input amplitude of 0.5 turns
        // the amplitude into a gain.
        EXPECT_NEAR (amplitudeAt (output.left, 12000, 12000, 50.0) / 0.5, c.leftGain, 1e-3) << c.name;
        EXPECT_NEAR (amplitudeAt (output.right, 12000, 12000, 50.0) / 0.5, c.rightGain, 1e-3) << c.name;
        if (c.leftKept)
        {
            EXPECT_TRUE (bitIdentical (output.left, c.input.left)) << c.name;
        }
        if (c.rightKept)
        {
            EXPECT_TRUE (bitIdentical (output.right, c.input.right)) << c.name;
        }
    }
    // If the filter barely attenuated 50 Hz, filtered and kept channels would look alike and the
    // checks above would prove nothing.
    EXPECT_LT (designed, 0.2);
}

TEST (Placement, AMonoStreamIgnoresIt)
{
    const auto input  = noise (3000, 0.5f, 9);
    auto stereoPlaced = input, sidePlaced = input;
    // A null right channel selects mono. Were the stream treated as two equal channels, its side
    // would be zero and a Side filter would do nothing; identical bits show that it filters just
    // as with Stereo.
    preparedEngine (linearHighPass (StereoPlacement::Stereo))->processStereo (stereoPlaced.data(), nullptr, 3000);
    preparedEngine (linearHighPass (StereoPlacement::Side))->processStereo (sidePlaced.data(), nullptr, 3000);
    EXPECT_TRUE (bitIdentical (stereoPlaced, sidePlaced));
}

TEST (Placement, DeltaMonitoringPlaysWhatTheFocusedFilterRemovesAtItsPlacement)
{
    // 100 Hz lies wholly in the band a 1 kHz high-pass (or a 3 kHz low-pass's complement, above) removes.
    struct Case
    {
        StereoPlacement placement;
        double left, right; // amplitudes of the removed band
    };

    // The input is 0.2 on the left and 0.1 on the right, so its mid is 0.15 and its side 0.05. A
    // removed mid or side plays on both channels at that amplitude; for Side the right one is
    // inverted, which amplitudeAt does not see. With Left or Right the other channel loses nothing
    // and must be silent.
    const std::vector<Case> cases {
        { StereoPlacement::Stereo, 0.2, 0.1 }, { StereoPlacement::Mid, 0.15, 0.15 },
        { StereoPlacement::Side, 0.05, 0.05 }, { StereoPlacement::Left, 0.2, 0.0 },
        { StereoPlacement::Right, 0.0, 0.1 },
    };

    for (const auto focusOnLowPass : { false, true })
    {
        // Each focus gets a tone deep in its filter's stop band: 12 kHz is two octaves above the 3
        // kHz low-pass, and 100 Hz more than three below the 1 kHz high-pass. What is removed is
        // then practically the whole tone.
        const auto frequency = focusOnLowPass ? 12000.0 : 100.0;
        const Stereo input { sine (frequency, 0.2f, 24000), sine (frequency, 0.1f, 24000) };

        for (const auto& c : cases)
        {
            auto p          = linearHighPass (StereoPlacement::Stereo, 1000.0f, Slope96);
            p.lpfEnabled    = true;
            p.lpfFreq       = 3000.0f;
            p.lpfSlope      = Slope96;
            // The focus picks the filter whose removed band is heard. The conditional expressions
            // below name a field to assign to: the case's placement goes to the focused filter and
            // Left to the other.
            p.auditionFocus = focusOnLowPass ? AuditionFocus::LowPass : AuditionFocus::HighPass;
            (focusOnLowPass ? p.lpfPlacement : p.hpfPlacement) = c.placement;
            // The other filter's placement must not matter.
            (focusOnLowPass ? p.hpfPlacement : p.lpfPlacement) = StereoPlacement::Left;

            auto engine = preparedEngine (p);
            engine->setDeltaMonitoring (true);
            const auto output = processed (*engine, input);

            EXPECT_NEAR (amplitudeAt (output.left, 12000, 12000, frequency), c.left, 2e-3)
                << nameOf (c.placement) << focusOnLowPass;
            EXPECT_NEAR (amplitudeAt (output.right, 12000, 12000, frequency), c.right, 2e-3)
                << nameOf (c.placement) << focusOnLowPass;
        }
    }
}

//==============================================================================
TEST (Saturation, OffWithBothFiltersOffPassesTheInputBitForBit)
{
    // Samples far beyond 1 would show any clipping or tanh, and 1e-30f would vanish if a larger
    // value were added and taken away again.
    const Stereo input { { 1.0f, -1.0f, 0.25f, 3.0f, -0.001f, 0.0f, 1e-30f, -20.0f },
                         { 2.0f, 0.5f, -4.0f, 10.0f, 1e-6f, -0.75f, 0.9f, 0.1f } };

    for (const auto oversampled : { false, true })
    {
        FilterParams p;
        p.saturation     = false;
        p.oversampling2x = oversampled;
        auto engine      = preparedEngine (p);
        // The same engine runs twice, so the second pass also shows that nothing left over from
        // the first one gets into the output.
        const auto first = processed (*engine, input), second = processed (*engine, input);

        EXPECT_TRUE (bitIdentical (first.left, input.left)) << oversampled;
        EXPECT_TRUE (bitIdentical (second.right, input.right)) << oversampled;
    }
}

TEST (Saturation, OffLeavesTheFiltersLinear)
{
    // Twice the input, twice the output: no tanh anywhere, also not with the oversampling option on.
    for (const auto oversampled : { false, true })
    {
        auto p           = linearHighPass (StereoPlacement::Stereo, 200.0f, Slope48);
        p.oversampling2x = oversampled;
        const auto quiet = noise (2000, 0.25f, 5);
        auto loud        = quiet;
        for (auto& s : loud)
            s *= 2.0f;

        // Doubling only raises a float's exponent, so a linear filter rounds the doubled signal
        // just as it does the quiet one. That permits an exact comparison below. Each signal needs
        // its own engine, or the second would start from the first one's states.
        const auto a = processed (*preparedEngine (p), { quiet, quiet });
        const auto b = processed (*preparedEngine (p), { loud, loud });
        for (size_t i = 0; i < quiet.size(); ++i)
            ASSERT_EQ (2.0f * a.left[i], b.left[i]) << i << " " << oversampled;
    }
}

//==============================================================================
/** The largest step between neighbouring samples. */
double largestStep (const Signal& x, size_t start, size_t end)
{
    // Starts at start + 1, so the first step measured lies between start and its successor, and no
    // sample before the range is read.
    auto largest = 0.0;
    for (auto i = start + 1; i < end; ++i)
        largest = std::max (largest, std::abs ((double) x[i] - (double) x[i - 1]));
    return largest;
}

TEST (Placement, ChangesOfPlacementAndSaturationCrossfadeWithoutAClick)
{
    // A loud low tone, louder on the left and in anti-phase: every change below moves the output by far more
    // than the tone's own largest step, so a change without a crossfade would stand out.
    // A change away from a placement other than Stereo may wait until the filter has settled on the lanes it
    // did not run on, so the crossfade is looked for over a quarter of a second.
    const auto left = sine (40.0, 0.9f, 19200), right = sine (40.0, -0.3f, 19200);

    // Left at 0.9 and right at -0.3 have a mid of 0.3 and a side of 0.6. A 120 Hz high-pass cuts
    // the 40 Hz tone strongly, so moving it to the side or to one channel lets a large part of the
    // tone back in.
    const auto highPass        = linearHighPass (StereoPlacement::Stereo, 120.0f, Slope48);
    const auto sideHighPass    = linearHighPass (StereoPlacement::Side, 120.0f, Slope48);
    auto lowPass               = highPass;
    lowPass.hpfEnabled         = false;
    lowPass.lpfEnabled         = true;
    // At 20 Hz this low-pass cuts the 40 Hz tone, so its placement can be heard on it as well.
    lowPass.lpfFreq            = 20.0f;
    auto saturated             = lowPass;
    // At 20 kHz the low-pass leaves the 40 Hz tone practically alone, so switching saturation off
    // is what changes the sound in the two cases built from this.
    saturated.lpfFreq          = 20000.0f;
    saturated.saturation       = true;
    auto oversampled           = saturated;
    oversampled.oversampling2x = true;

    struct Case
    {
        const char* name;
        FilterParams before;
        std::function<void (FilterParams&)> change;
    };

    const std::vector<Case> cases {
        { "Stereo to Side", highPass, [] (FilterParams& p) { p.hpfPlacement        = StereoPlacement::Side; } },
        { "Stereo to Left", highPass, [] (FilterParams& p) { p.hpfPlacement        = StereoPlacement::Left; } },
        { "Side to Stereo", sideHighPass, [] (FilterParams& p) { p.hpfPlacement    = StereoPlacement::Stereo; } },
        { "Side to Left", sideHighPass, [] (FilterParams& p) { p.hpfPlacement      = StereoPlacement::Left; } },
        { "low-pass Stereo to Mid", lowPass, [] (FilterParams& p) { p.lpfPlacement = StereoPlacement::Mid; } },
        { "saturation off", saturated, [] (FilterParams& p) { p.saturation         = false; } },
        { "saturation off, oversampled", oversampled, [] (FilterParams& p) { p.saturation = false; } },
    };

    for (const auto& c : cases)
    {
        auto after = c.before;
        c.change (after);
        auto engine = preparedEngine (c.before);
        Stereo output { Signal (left.size()), Signal (left.size()) };
        // Blocks of 480 samples are 10 ms and fit the 512 the engine was prepared for. The signal
        // is 40 whole blocks, and there is no handling of a shorter last one. The new snapshot
        // applies from sample 4800, the eleventh block.
        for (size_t start = 0; start < left.size(); start += 480)
        {
            engine->setParameters (start < 4800 ? c.before : after);
            Stereo block { Signal (left.begin() + (long) start, left.begin() + (long) start + 480),
                           Signal (right.begin() + (long) start, right.begin() + (long) start + 480) };
            block = processed (*engine, block);
            std::copy (block.left.begin(), block.left.end(), output.left.begin() + (long) start);
            std::copy (block.right.begin(), block.right.end(), output.right.begin() + (long) start);
        }

        for (const auto* channel : { &output.left, &output.right })
        {
            // The tone's own step is taken before the change, past the start-up transient, and
            // again at the end, when the new sound has settled. The larger counts, since either
            // sound may be the louder one.
            const auto steady = std::max (largestStep (*channel, 2400, 4800), largestStep (*channel, 16800, 19200));
            // The window starts just before the change and ends 12000 samples, a quarter of a
            // second, after it. The factor leaves room for the slope of the fade: an unfiltered
            // 0.9 tone steps by about 0.0047, so the limit would be about 0.0072. The small
            // constant keeps a nearly silent channel from failing on rounding.
            EXPECT_LT (largestStep (*channel, 4700, 16800), 1.5 * steady + 1e-4) << c.name;
        }
    }
}

/** The input in blocks of 480 samples through an engine set to one snapshot, then from changeAt on another. */
Stereo processedInBlocks (const Stereo& input, const FilterParams& before, const FilterParams& after, size_t changeAt)
{
    // The snapshot can change only at a block start, so changeAt should be a multiple of 480, and
    // so must the input's length. Processing runs in place on a copy of the input.
    auto engine = preparedEngine (before);
    auto output = input;
    for (size_t start = 0; start < input.left.size(); start += 480)
    {
        engine->setParameters (start < changeAt ? before : after);
        engine->processStereo (output.left.data() + start, output.right.data() + start, 480);
    }
    return output;
}

TEST (Placement, AChangeEndsInTheSoundOfTheNewPlacement)
{
    // After a change the filters carry on from their states: right after the crossfade the output is what an
    // engine at the new placements all along gives. A filter that did not run on a lane the new placement needs
    // keeps the old sound until its output there has settled, then crossfades.
    struct Case
    {
        const char* name;
        StereoPlacement hpfBefore, lpfBefore, hpfAfter, lpfAfter;
        // True demands that the old sound still plays for 2400 samples after the change; false
        // demands the new sound as early as 1440 samples after it.
        bool waitsToSettle;
    };

    using P = StereoPlacement;
    const std::vector<Case> cases {
        { "high-pass Stereo to Side, low-pass on the mid", P::Stereo, P::Mid, P::Side, P::Mid, false },
        { "low-pass Stereo to Left, high-pass on the side", P::Side, P::Stereo, P::Side, P::Left, false },
        { "high-pass Side to Stereo", P::Side, P::Stereo, P::Stereo, P::Stereo, true },
        { "high-pass Left to Right, low-pass on the side", P::Left, P::Side, P::Right, P::Side, true },
        { "low-pass Mid to Side", P::Stereo, P::Mid, P::Stereo, P::Side, false },
    };

    // A 60 Hz high-pass rings for long enough that states carried over wrongly would still show.
    const auto placed = [] (P hpfPlacement, P lpfPlacement)
    {
        auto p    = bothFilters (hpfPlacement, lpfPlacement);
        p.hpfFreq = 60.0f;
        return p;
    };

    // At 48 kHz the change comes after 200 ms, a crossfade without waiting must be over 30 ms
    // later, and each case must have settled 300 ms after the change. The whole run is 600 ms, or
    // 60 blocks.
    constexpr size_t changeAt = 9600, crossfaded = 1440, settled = 14400, length = 28800;
    const Stereo input { noise ((int) length, 0.5f, 11), noise ((int) length, 0.5f, 12) };

    for (const auto& c : cases)
    {
        const auto before = placed (c.hpfBefore, c.lpfBefore), after = placed (c.hpfAfter, c.lpfAfter);
        const auto output   = processedInBlocks (input, before, after, changeAt);
        // With the same snapshot on both sides the engine never changes, so these two runs are the
        // pure old and pure new sound for the same input.
        const auto oldSound = processedInBlocks (input, before, before, 0);
        const auto newSound = processedInBlocks (input, after, after, 0);

        EXPECT_LT (largestDifference (output, oldSound, 0, changeAt), placedRoundingBound) << c.name;
        if (c.waitsToSettle)
        {
            // For 50 ms after the change the output must still be the old sound. A filter started
            // from silence on its new lane would break this at once.
            EXPECT_LT (largestDifference (output, oldSound, changeAt, changeAt + 2400), placedRoundingBound) << c.name;
        }
        else
        {
            // Looks at the 30 ms directly after the crossfade. A later window could miss wrongly
            // carried states, because their ringing would have died away by then.
            EXPECT_LT (largestDifference (output, newSound, changeAt + crossfaded, changeAt + 2 * crossfaded),
                       placedRoundingBound)
                << c.name;
        }
        // Waiting or not, each case must end in the new sound, here over the last 4800 samples.
        EXPECT_LT (largestDifference (output, newSound, changeAt + settled, length), placedRoundingBound) << c.name;
    }
}
} // namespace
