/*
 * Checks the filter engine against ReferenceEngine, a plain sample-by-sample form of the same
 * algorithm, and against known answers such as analytical magnitudes, tanh values and ramp
 * lengths. Helpers make seeded noise or sines, run them through an engine and measure or compare
 * the result. Both engines must receive the same settings and requests in the same order before
 * each block, because ramps and filter states carry over from call to call. Parameterised fixtures
 * repeat the comparisons per instruction set through a scoped restriction held by the fixture. The
 * last part checks the saturation stage on its own over a wide sweep of float bit patterns.
 */
#include "dsp/FilterEngine.h"
#include "support/SimdTargetTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using namespace Tolvane;
using Testing::ScopedSimdTarget;
using Testing::SimdTargetNamer;
using Testing::SimdTargetTest;
using Testing::simdTargetTestName;

// Sample counts in the tests follow from this rate: the 15 ms ramps last 720 samples and the 25 ms
// ramps 1200. Changing it moves those boundaries.
constexpr double rate = 48000.0;
constexpr auto pi     = juce::MathConstants<double>::pi;

// Parameters go in before prepare and reset, so the engine starts settled on them. Tests that want
// a ramp call setParameters again afterwards.
std::unique_ptr<FilterEngine> preparedEngine (const FilterParams& params)
{
    auto engine = std::make_unique<FilterEngine>();
    engine->setParameters (params);
    engine->prepare (rate, 512);
    engine->reset();
    return engine;
}

// Fields not set here keep their FilterParams defaults. Callers adjust curve, resonance, focus or
// oversampling on the returned copy.
FilterParams bothFilters (FilterSlope slope, float hpfFreq = 200.0f, float lpfFreq = 5000.0f)
{
    FilterParams p;
    p.hpfEnabled = p.lpfEnabled = true;
    p.hpfSlope = p.lpfSlope = slope;
    p.hpfFreq               = hpfFreq;
    p.lpfFreq               = lpfFreq;
    return p;
}

// The offset shifts the phase in samples so that a block can continue an earlier one. At 100 Hz a
// period is 480 samples, so an offset of 480 gives the same wave again.
std::vector<float> sine (double frequency, float amplitude, int numSamples, int offset = 0)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * (i + offset) / rate);
    return samples;
}

// The seed fixes the sequence, so two calls with equal arguments give equal signals, which the
// tests use to feed several engines alike. A draw of 0.25 with amplitude 0.5 gives -0.25; an
// amplitude of 0 gives silence.
std::vector<float> noise (int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

/** Amplitude of one frequency in a stretch of signal, by correlation. */
double amplitudeAt (const std::vector<float>& x, size_t start, size_t count, double frequency)
{
    // Cosine and sine sums together make the result independent of phase. The measurement is exact
    // for a steady tone only when the window holds whole periods, as 12000 samples do for 100 Hz
    // (25 periods).
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < start + count; ++i)
    {
        re += (double) x[i] * std::cos (2.0 * pi * frequency * (double) i / rate);
        im += (double) x[i] * std::sin (2.0 * pi * frequency * (double) i / rate);
    }
    // A sine of amplitude A sums to A * count / 2 against its own phase, hence the factor of 2 /
    // count.
    return 2.0 * std::hypot (re, im) / (double) count;
}

// Compares bytes, not values: 0.0f and -0.0f count as different, and two NaNs with the same bits
// count as equal.
bool bitIdentical (const float* a, const float* b, size_t count)
{
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}

/** The engine's output against the plain algorithm's: bit for bit, or on a target whose cascade fuses
    multiplies and adds, within its rounding bound of the input's peak. */
::testing::AssertionResult matchesPlain (const float* actual, const float* expected, size_t count, float inputPeak)
{
    // Without fused multiply-adds both forms round at the same places, so no tolerance is granted.
    // Fusing drops a rounding step, which makes exact equality impossible to demand.
    if (! cascadeFusesMultiplyAdd())
        return bitIdentical (actual, expected, count) ? ::testing::AssertionSuccess()
                                                      : ::testing::AssertionFailure() << "not bit for bit";

    constexpr auto bound = 9.5367431640625e-7f; // 2^-20
    // The bound grows with the input but never falls below that of a peak of 1. A peak of 1.5
    // allows about 1.43e-6, a peak of 0.2 still 9.5e-7.
    const auto allowed   = bound * std::max (inputPeak, 1.0f);
    auto worst           = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const auto difference = std::abs (actual[i] - expected[i]);
        // NaN has to appear in both signals or in neither. Where both hold NaN, or the same
        // infinity, the difference is NaN; it passes here and fails the comparison below, so the
        // sample counts as matching.
        if (std::isnan (actual[i]) != std::isnan (expected[i]) || std::isinf (difference))
            return ::testing::AssertionFailure() << "sample " << i << ": " << actual[i] << " against " << expected[i];
        // Only differences beyond the allowance are recorded, so a worst of zero after the loop
        // means that all samples were within it.
        if (difference > allowed)
            worst = std::max (worst, difference);
    }
    if (worst > 0.0f)
        return ::testing::AssertionFailure() << "differs by " << worst << " with a peak of " << inputPeak << " ";
    return ::testing::AssertionSuccess();
}

// Non-finite samples are left out because an infinite peak would make the allowance in
// matchesPlain infinite and let any finite difference pass.
float peakOf (const std::vector<float>& signal)
{
    auto peak = 0.0f;
    for (const auto sample : signal)
        if (std::isfinite (sample))
            peak = std::max (peak, std::abs (sample));
    return peak;
}

/** Runs a stereo signal with identical channels through an engine in one call; returns the left channel. */
std::vector<float> processed (FilterEngine& engine, std::vector<float> left)
{
    // The parameter is already a copy, so the caller's signal stays intact and can be compared
    // with the result or fed to another engine.
    auto right = left;
    engine.processStereo (left.data(), right.data(), (int) left.size());
    return left;
}

//==============================================================================
/** The engine's algorithm written the plain way: every sample through every section in order, every
    sub-block redesigning all eight sections, tanh one sample at a time. The optimised engine must match
    it bit for bit, or within the cascade's rounding bound on a target that fuses multiply-adds. */
class ReferenceEngine
{
public:
    void prepare (double sampleRate, int maximumBlockSize, const FilterParams& initial)
    {
        params       = initial;
        // The buffers hold at least 16384 samples whatever the caller announces, so the 512 used
        // in these tests becomes 16384. This is also the chunk length in processStereo.
        maxBlockSize = std::max (maximumBlockSize, 16384);
        for (auto* b : { &dryLeft, &dryRight, &deltaLeft, &deltaRight })
            b->assign ((size_t) maxBlockSize, 0.0f);

        // Two channels and one half-band stage, which doubles the rate once. The last two
        // arguments choose maximum quality and no rounding of the latency to whole samples.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler->initProcessing ((size_t) maxBlockSize);

        for (auto* s : sections())
            s->prepare (sampleRate);

        // Design values ramp over 25 ms and mixing gains over 15 ms, 1200 and 720 samples at 48
        // kHz. The lengths are set before the values below, which then start without a ramp.
        for (auto* r : { &hpfFreq, &lpfFreq, &resonance, &hpfCurve, &lpfCurve })
            r->reset ((int) std::floor (0.025 * sampleRate));
        for (auto* r : { &wet, &delta, &focus, &removedGain })
            r->reset ((int) std::floor (0.015 * sampleRate));

        hpfFreq.setCurrentAndTargetValue (params.hpfFreq);
        lpfFreq.setCurrentAndTargetValue (params.lpfFreq);
        resonance.setCurrentAndTargetValue (params.resonance);
        hpfCurve.setCurrentAndTargetValue (params.hpfCurve);
        lpfCurve.setCurrentAndTargetValue (params.lpfCurve);
        wet.setCurrentAndTargetValue (params.bypass ? 0.0f : 1.0f);
        delta.setCurrentAndTargetValue (0.0f);
        removedGain.setCurrentAndTargetValue (params.hpfEnabled || params.lpfEnabled ? 1.0f : 0.0f);
        // With both filters off focusFor returns -1, which is no usable mix position, so the ramp
        // starts at 0. Nothing is heard from it because removedGain is 0 in that case.
        const auto f = focusFor (params);
        focus.setCurrentAndTargetValue (f < 0.0f ? 0.0f : f);
        hpfLeft.enabled = hpfRight.enabled = params.hpfEnabled;
        lpfLeft.enabled = lpfRight.enabled = params.lpfEnabled;
        design();
    }

    // Slope, enabled flags and oversampling act from the next block, while the values given to
    // ramps glide there. Setting a ramp to the target it already has does not restart it, so this
    // may be called before every block.
    void setParameters (const FilterParams& p)
    {
        params          = p;
        hpfLeft.enabled = hpfRight.enabled = p.hpfEnabled;
        lpfLeft.enabled = lpfRight.enabled = p.lpfEnabled;
        hpfFreq.setTargetValue (p.hpfFreq);
        lpfFreq.setTargetValue (p.lpfFreq);
        resonance.setTargetValue (p.resonance);
        hpfCurve.setTargetValue (p.hpfCurve);
        lpfCurve.setTargetValue (p.lpfCurve);
        wet.setTargetValue (p.bypass ? 0.0f : 1.0f);
        removedGain.setTargetValue (p.hpfEnabled || p.lpfEnabled ? 1.0f : 0.0f);
        // When both filters go off, the focus stays where it was, so the removed band fades out
        // through removedGain without sliding to the other band.
        if (const auto f = focusFor (p); f >= 0.0f)
            focus.setTargetValue (f);
    }

    // Both requests wait until the next processStereo, which applies them before any audio.
    // Several requests between two blocks leave only the last one in effect.
    void setDeltaMonitoring (bool on) { pendingDelta = on; }
    void setAuditionFocus (AuditionFocus f) { pendingFocus = (int) f; }

    void processStereo (float* left, float* right, int n)
    {
        // The four removed-band sections stand still while delta monitoring is off, so their
        // states belong to older audio. They are cleared at switch-on, before the fade-in makes
        // them audible.
        if (pendingDelta != deltaMonitoring)
        {
            deltaMonitoring = pendingDelta;
            delta.setTargetValue (deltaMonitoring ? 1.0f : 0.0f);
            if (deltaMonitoring)
                for (auto* s : { &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft, &lpfRemovedRight })
                    s->reset();
        }

        if (pendingFocus >= 0)
        {
            // A later setParameters replaces this value with its own, which is why the script
            // stores the focus in its parameters as well.
            params.auditionFocus = (AuditionFocus) pendingFocus;
            // With a single filter on, that filter alone decides the focus, so the request is
            // remembered but moves nothing. The test against 0 agrees with focusFor only as long
            // as HighPass has the value 0.
            if (params.hpfEnabled && params.lpfEnabled)
                focus.setTargetValue (pendingFocus != 0 ? 1.0f : 0.0f);
            pendingFocus = -1;
        }

        // Once the bypass fade has ended, the buffer is left as it came and neither ramps nor
        // filter states advance. The pending requests above have been taken over by then, though.
        if (! wet.isSmoothing() && wet.getCurrentValue() <= 0.0001f)
            return;

        // The work buffers hold maxBlockSize samples, so longer calls are split: 40000 samples
        // become 16384, 16384 and 7232.
        for (int start = 0; start < n; start += maxBlockSize)
            processChunk (left + start, right != nullptr ? right + start : nullptr, std::min (maxBlockSize, n - start));
    }

private:
    // Gives the position between the two removed bands: 0 plays what the high-pass takes away, 1
    // what the low-pass takes away, and -1 means that no filter is on. The audition focus counts
    // only when both are.
    static float focusFor (const FilterParams& p)
    {
        if (p.hpfEnabled && p.lpfEnabled)
            return p.auditionFocus != AuditionFocus::HighPass ? 1.0f : 0.0f;
        if (p.lpfEnabled)
            return 1.0f;
        return p.hpfEnabled ? 0.0f : -1.0f;
    }

    std::vector<FilterSection*> sections()
    {
        return { &hpfLeft,        &hpfRight,        &lpfLeft,        &lpfRight,
                 &hpfRemovedLeft, &hpfRemovedRight, &lpfRemovedLeft, &lpfRemovedRight };
    }

    // Takes the ramps' current values, so processChunk must advance them first. Slopes are read
    // straight from the parameters and change in one step.
    void design()
    {
        for (auto* s : { &hpfLeft, &hpfRight })
            s->updateCoefficients (true, hpfFreq.getCurrentValue(), params.hpfSlope, hpfCurve.getCurrentValue(),
                                   resonance.getCurrentValue());
        for (auto* s : { &lpfLeft, &lpfRight })
            s->updateCoefficients (false, lpfFreq.getCurrentValue(), params.lpfSlope, lpfCurve.getCurrentValue(),
                                   resonance.getCurrentValue());
        // The removed band comes from the opposite filter type at the same cutoff, slope and
        // curve: a low-pass for what the high-pass removes, and the reverse below. Resonance is
        // left at 0 for both.
        for (auto* s : { &hpfRemovedLeft, &hpfRemovedRight })
            s->updateCoefficients (false, hpfFreq.getCurrentValue(), params.hpfSlope, hpfCurve.getCurrentValue(), 0.0f);
        for (auto* s : { &lpfRemovedLeft, &lpfRemovedRight })
            s->updateCoefficients (true, lpfFreq.getCurrentValue(), params.lpfSlope, lpfCurve.getCurrentValue(), 0.0f);
    }

    // A section without stages passes the sample on unchanged. The removed-band sections do not go
    // through here; they run whenever needRemoved is set.
    static float through (FilterSection& s, float x) { return s.enabled && s.numStages > 0 ? s.processSample (x) : x; }

    void processChunk (float* left, float* right, int n)
    {
        // The copy is taken before filtering in place because the removed-band sections and the
        // bypass mix both read the dry input later.
        std::copy (left, left + n, dryLeft.begin());
        if (right != nullptr)
            std::copy (right, right + n, dryRight.begin());

        // Stays true during the fade-out as well, until delta has settled at 0. It is decided once
        // per chunk, so the removed band is either computed for all of its samples or for none.
        const auto needRemoved = deltaMonitoring || delta.isSmoothing() || delta.getCurrentValue() > 0.0001f;

        // The grid of 32 starts anew with each chunk and the last sub-block may be shorter: 1500
        // samples give 46 full ones and one of 28.
        for (int start = 0; start < n; start += 32)
        {
            const auto m = std::min (32, n - start);
            // The ramps jump to the end of the sub-block before the design, so its samples already
            // use the end values. A 1200-step ramp has arrived for samples 1184 to 1215, whose
            // sub-block ends at 1216.
            for (auto* r : { &hpfFreq, &lpfFreq, &resonance, &hpfCurve, &lpfCurve })
                r->skip (m);
            design();

            for (int i = start; i < start + m; ++i)
            {
                if (params.hpfEnabled)
                {
                    left[i] = through (hpfLeft, left[i]);
                    if (right != nullptr)
                        right[i] = through (hpfRight, right[i]);
                }
                if (params.lpfEnabled)
                {
                    // The low-pass takes the high-pass output, so the two filters run in series on
                    // each sample.
                    left[i] = through (lpfLeft, left[i]);
                    if (right != nullptr)
                        right[i] = through (lpfRight, right[i]);
                }
                if (needRemoved)
                {
                    // Both removed bands are computed from the dry signal even if one is
                    // inaudible, so that its states are up to date when the focus crossfades to
                    // it.
                    const auto lowL  = hpfRemovedLeft.processSample (dryLeft[(size_t) i]);
                    const auto highL = lpfRemovedLeft.processSample (dryLeft[(size_t) i]);
                    float lowR = 0, highR = 0;
                    if (right != nullptr)
                    {
                        lowR  = hpfRemovedRight.processSample (dryRight[(size_t) i]);
                        highR = lpfRemovedRight.processSample (dryRight[(size_t) i]);
                    }
                    // Taken once per sample and shared by both channels. When the removed band is
                    // not needed, the skips after the saturation advance these ramps by the same
                    // number of samples.
                    const auto e           = focus.getNextValue();
                    const auto g           = removedGain.getNextValue();
                    deltaLeft[(size_t) i]  = (lowL * (1.0f - e) + highL * e) * g;
                    deltaRight[(size_t) i] = (lowR * (1.0f - e) + highR * e) * g;
                }
            }

            // A NaN or infinity in a recursive state would never leave it. The check after each
            // sub-block clears the whole section, so a NaN at sample 1000 spoils the filters'
            // output up to sample 1023 at most.
            for (auto* s : sections())
                for (int k = 0; k < s->numStages; ++k)
                    if (! std::isfinite (s->stages[(size_t) k].z1) || ! std::isfinite (s->stages[(size_t) k].z2))
                    {
                        s->reset();
                        break;
                    }
        }

        if (params.oversampling2x)
        {
            // The oversampler was built for two channels, so a mono stream is passed as both.
            // Reading and writing the same buffer twice gives the same samples, since both
            // channels see identical input.
            float* channels[] = { left, right != nullptr ? right : left };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
            auto up = oversampler->processSamplesUp (block);
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    up.getChannelPointer (c)[i] = saturate (up.getChannelPointer (c)[i]);
            oversampler->processSamplesDown (block);
            // The half-band filters are recursive, so a NaN in their states still shows in the
            // last sample. The reset helps from the next chunk on; samples already written in this
            // one stay as they are.
            if (! std::isfinite (left[n - 1]) || (right != nullptr && ! std::isfinite (right[n - 1])))
                oversampler->reset();
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] = saturate (left[i]);
                if (right != nullptr)
                    right[i] = saturate (right[i]);
            }
        }

        if (! needRemoved)
        {
            // Keeps these ramps in step with the stream although their values are not used here.
            delta.skip (n);
            focus.skip (n);
            removedGain.skip (n);
        }
        else
        {
            // The crossfade comes after the saturation, so the removed band is mixed in without
            // passing through tanh.
            for (int i = 0; i < n; ++i)
            {
                const auto d = delta.getNextValue();
                left[i]      = left[i] * (1.0f - d) + deltaLeft[(size_t) i] * d;
                if (right != nullptr)
                    right[i] = right[i] * (1.0f - d) + deltaRight[(size_t) i] * d;
            }
        }

        // Once the ramp rests at 1 the mix would change nothing and is skipped. The wet ramp
        // advances only in this loop, so a fade cut off by the end of a block goes on in the next.
        if (wet.isSmoothing() || wet.getCurrentValue() < 0.999f)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto w = wet.getNextValue();
                left[i]      = left[i] * w + dryLeft[(size_t) i] * (1.0f - w);
                if (right != nullptr)
                    right[i] = right[i] * w + dryRight[(size_t) i] * (1.0f - w);
            }
        }
    }

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    FilterParams params;
    int maxBlockSize = 16384;
    FilterSection hpfLeft, hpfRight, lpfLeft, lpfRight, hpfRemovedLeft, hpfRemovedRight, lpfRemovedLeft, lpfRemovedRight;
    // The first five move in steps of a sub-block, the last four sample by sample.
    Ramp hpfFreq, lpfFreq, resonance, hpfCurve, lpfCurve, wet, delta, focus, removedGain;
    bool deltaMonitoring = false, pendingDelta = false;
    // -1 when there is no request, otherwise the requested AuditionFocus as an integer.
    int pendingFocus = -1;
    // Sized in prepare to maxBlockSize, the upper limit of a chunk, and indexed from the start of
    // the chunk.
    std::vector<float> dryLeft, dryRight, deltaLeft, deltaRight;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

/** One step of the scripted session: settings for a block, then the block. */
void applyScriptStep (int block, FilterParams& p, juce::Random& random, FilterEngine& engine, ReferenceEngine& reference)
{
    // Sends one request to both engines. The inner lambdas are generic because the two classes
    // share no base.
    auto request = [&] (auto&& action)
    {
        action (engine);
        action (reference);
    };

    // The script repeats every 24 blocks, so 150 blocks run it six times and then steps 0 to 5
    // once more. Steps without a case keep the settings and give ramps time to run on.
    switch (block % 24)
    {
        case 1:
            p.hpfFreq = 20.0f + 400.0f * random.nextFloat();
            p.lpfFreq = 1000.0f + 19000.0f * random.nextFloat();
            break;
        case 3: p.hpfSlope = static_cast<FilterSlope> (random.nextInt (7)); break;
        case 4: p.lpfSlope = static_cast<FilterSlope> (random.nextInt (7)); break;
        case 5:
            p.resonance = random.nextFloat();
            p.hpfCurve  = random.nextFloat();
            p.lpfCurve  = random.nextFloat();
            break;
        case 7: request ([] (auto& e) { e.setDeltaMonitoring (true); }); break;
        case 9:
            // Stored in the parameters too, since the setParameters call that follows would
            // otherwise put the old focus back.
            p.auditionFocus = AuditionFocus::LowPass;
            request ([] (auto& e) { e.setAuditionFocus (AuditionFocus::LowPass); });
            break;
        case 11:
            p.hpfEnabled = random.nextBool();
            p.lpfEnabled = random.nextBool();
            break;
        case 12: request ([] (auto& e) { e.setDeltaMonitoring (false); }); break;
        case 14: p.oversampling2x = ! p.oversampling2x; break;
        // Lasts until step 18. As block lengths are random, the fade may end within one of these
        // blocks or be turned round before it has finished.
        case 15: p.bypass = true; break;
        case 18:
            p.bypass     = false;
            p.hpfEnabled = p.lpfEnabled = true;
            break;
        case 20:
            p.auditionFocus = AuditionFocus::HighPass;
            request ([] (auto& e) { e.setAuditionFocus (AuditionFocus::HighPass); });
            break;
        default: break;
    }
}

//==============================================================================
/** One instruction set, and a stereo or mono stream. */
class FilterEngineOnTarget : public ::testing::TestWithParam<std::tuple<std::int64_t, bool>>
{
protected:
    std::int64_t target() const { return std::get<0> (GetParam()); }
    bool mono() const { return std::get<1> (GetParam()); }

private:
    // As a member it is constructed before the test body runs and destroyed after it, so the
    // restriction covers all the processing in the test.
    ScopedSimdTarget restriction { std::get<0> (GetParam()) };
};

TEST_P (FilterEngineOnTarget, MatchesThePlainSampleBySampleAlgorithm)
{
    auto p = bothFilters (Slope48);
    FilterEngine engine;
    ReferenceEngine reference;
    engine.setParameters (p);
    engine.prepare (rate, 512);
    engine.reset();
    reference.prepare (rate, 512, p);

    juce::Random random (7);
    for (int block = 0; block < 150; ++block)
    {
        // Requests come first, then settings, then audio, in the same order for both engines. A
        // request given to one of them a block later would shift its ramps and break the
        // comparison.
        applyScriptStep (block, p, random, engine, reference);
        // The reference needs no such call, because processChunk reads the flag from its
        // parameters.
        engine.setOversamplingEnabled (p.oversampling2x);
        engine.setParameters (p);
        reference.setParameters (p);

        // Block 40 is longer than the 16384 samples the buffers hold. The other lengths, 1 to
        // 1500, mostly leave a partial sub-block at the end.
        const auto numSamples = block == 40 ? 40000 : 1 + random.nextInt (1500);
        auto left             = noise (numSamples, 1.5f, block);
        auto right            = noise (numSamples, 0.5f, block + 1000);
        // One bad sample per channel, of different kinds, so that the engine's recovery is
        // compared with the reference's section by section reset.
        if (block == 60)
        {
            left[10]  = std::numeric_limits<float>::quiet_NaN();
            right[11] = std::numeric_limits<float>::infinity();
        }

        auto expectedLeft = left, expectedRight = right;
        const auto peak = std::max (peakOf (left), peakOf (right));
        engine.processStereo (left.data(), mono() ? nullptr : right.data(), numSamples);
        reference.processStereo (expectedLeft.data(), mono() ? nullptr : expectedRight.data(), numSamples);

        ASSERT_TRUE (matchesPlain (left.data(), expectedLeft.data(), left.size(), peak)) << "block " << block;
        ASSERT_TRUE (matchesPlain (right.data(), expectedRight.data(), right.size(), peak)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, FilterEngineOnTarget,
                          ::testing::Combine (::testing::ValuesIn (Testing::runnableSimdTargets()), ::testing::Bool()),
                          [] (const auto& test) {
    return simdTargetTestName (std::get<0> (test.param)) + (std::get<1> (test.param) ? "_mono" : "_stereo");
});

//==============================================================================
const char* const slopeNames[] = { "12", "24", "36", "48", "72", "96", "Brickwall" };

/** One instruction set and a pair of slopes: odd and even stage totals, one or several groups of stages. */
class FilterEngineStageCounts : public ::testing::TestWithParam<std::tuple<std::int64_t, int, int>>
{
private:
    ScopedSimdTarget restriction { std::get<0> (GetParam()) };
};

TEST_P (FilterEngineStageCounts, MatchTheRecursion)
{
    const auto [target, hpfSlope, lpfSlope] = GetParam();
    auto p                                  = bothFilters (static_cast<FilterSlope> (hpfSlope), 150.0f, 6000.0f);
    p.lpfSlope                              = static_cast<FilterSlope> (lpfSlope);
    p.resonance                             = 0.8f;
    auto engine                             = preparedEngine (p);
    ReferenceEngine reference;
    reference.prepare (rate, 512, p);
    // With delta monitoring on, the removed-band sections run too, and their slopes vary along
    // with those of the main filters.
    reference.setDeltaMonitoring (true);
    engine->setDeltaMonitoring (true);

    // Runs shorter than the wavefront's fill, longer than a tile, and silence long enough for every state to
    // die away below the flush threshold.
    for (const auto length : { 5, 700, 1100, 24000 })
    {
        // Both engines are kept over the four lengths, so each run starts from the states the last
        // one left. The 24000 samples of silence therefore test how those states decay.
        auto left = noise (length, length > 2000 ? 0.0f : 0.7f, length), right = noise (length, 0.7f, length + 1);
        if (length > 2000)
            right = left;
        auto expectedLeft = left, expectedRight = right;
        const auto peak = std::max (peakOf (left), peakOf (right));
        engine->processStereo (left.data(), right.data(), length);
        reference.processStereo (expectedLeft.data(), expectedRight.data(), length);
        ASSERT_TRUE (matchesPlain (left.data(), expectedLeft.data(), left.size(), peak)) << length << " samples";
        ASSERT_TRUE (matchesPlain (right.data(), expectedRight.data(), right.size(), peak)) << length << " samples";
    }
}

// Range leaves out its end value, hence the + 1 to include Brickwall. Seven slopes for each filter
// give 49 pairs per target.
INSTANTIATE_TEST_SUITE_P (Targets, FilterEngineStageCounts,
                          ::testing::Combine (::testing::ValuesIn (Testing::runnableSimdTargets()),
                                              ::testing::Range ((int) Slope12, (int) Brickwall + 1),
                                              ::testing::Range ((int) Slope12, (int) Brickwall + 1)),
                          [] (const auto& test)
                          {
    return simdTargetTestName (std::get<0> (test.param)) + "_hp" + slopeNames[std::get<1> (test.param)] + "_lp"
           + slopeNames[std::get<2> (test.param)];
});

TEST (FilterEngine, SteadySineGainMatchesTheAnalyticalMagnitude)
{
    struct Case
    {
        FilterSlope slope;
        float curve, resonance;
    };

    for (const auto& c :
         { Case { Slope12, 0, 0 }, Case { Slope48, 0.7f, 0.5f }, Case { Slope96, 1, 1 }, Case { Brickwall, 0, 0 } })
    {
        auto p     = bothFilters (c.slope);
        p.hpfCurve = p.lpfCurve = c.curve;
        p.resonance             = c.resonance;

        // The points lie below, near and beyond the cutoffs of 200 Hz and 5 kHz, so pass band,
        // transitions and stop bands are all covered.
        for (const auto frequency : { 110.0, 190.0, 260.0, 1000.0, 4200.0, 5400.0, 7000.0 })
        {
            const auto predicted = 20.0
                                   * std::log10 (
                                       (double) FilterEngine::calculateAnalyticalMagnitude (p, (float) frequency, rate));
            // At -60 dB the test tone of 1e-3 comes out at 1e-6; points below that are not
            // measured.
            if (predicted < -60.0)
                continue;

            // A low level keeps tanh linear to within 1e-6.
            auto engine         = preparedEngine (p);
            // The first 24000 samples let the filters settle. The 48000 measured after them are
            // one second, so each of these whole-number frequencies completes whole periods.
            const auto output   = processed (*engine, sine (frequency, 1e-3f, 72000));
            const auto measured = 20.0 * std::log10 (amplitudeAt (output, 24000, 48000, frequency) / 1e-3);
            EXPECT_NEAR (measured, predicted, 0.05) << "slope " << (int) c.slope << " at " << frequency << " Hz";
        }
    }
}

TEST (FilterEngine, AnalyticalMagnitudeIsOneWithoutFilteringOrWhenBypassed)
{
    auto p = bothFilters (Slope96);
    // Shows first that these settings do attenuate 50 Hz, so that the ones expected below come
    // from the bypass, the disabled filters or the zero sample rate.
    EXPECT_LT (FilterEngine::calculateAnalyticalMagnitude (p, 50.0f, rate), 1e-3f);

    p.bypass = true;
    FilterParams off;
    for (const auto f : { 20.0f, 50.0f, 19000.0f })
    {
        EXPECT_EQ (FilterEngine::calculateAnalyticalMagnitude (p, f, rate), 1.0f);
        EXPECT_EQ (FilterEngine::calculateAnalyticalMagnitude (off, f, rate), 1.0f);
    }
    EXPECT_EQ (FilterEngine::calculateAnalyticalMagnitude (bothFilters (Slope96), 50.0f, 0.0), 1.0f);
}

TEST (FilterEngine, WithBothFiltersOffTheOutputIsTanhOfTheInput)
{
    auto engine = preparedEngine (FilterParams {});
    std::vector<float> left { 1.0f, -1.0f, 0.25f, 3.0f, -0.001f, 0.0f },
        right { 2.0f, 0.5f, -4.0f, 10.0f, 1e-6f, -0.75f };
    const auto inLeft = left, inRight = right;
    engine->processStereo (left.data(), right.data(), (int) left.size());

    // A fixed value for tanh (1), independent of the library call used in the loop.
    EXPECT_NEAR (left[0], 0.7616f, 1e-4f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_FLOAT_EQ (left[i], (float) std::tanh ((double) inLeft[i]));
        EXPECT_FLOAT_EQ (right[i], (float) std::tanh ((double) inRight[i]));
    }
}

TEST (FilterEngine, DesignChangesArriveOnTime)
{
    // Through silence the states stay zero, so an impulse afterwards shows exactly which coefficients are in
    // use. A 100 -> 200 Hz change is complete for the sub-block that ends after 1200 samples (25 ms).
    struct Case
    {
        const char* name;
        FilterParams before, after;
        // A multiple of 32, so that the impulse falls on the first sample of a sub-block, and its
        // response starts with that sub-block's coefficients.
        int silence;
        bool arrived;
    };

    auto at100 = bothFilters (Slope48, 100.0f), at200 = bothFilters (Slope48, 200.0f);
    auto steeper = bothFilters (Slope96, 100.0f);

    // In the second case the ramp has done 1184 of 1200 steps, about 198.7 Hz, so the outputs must
    // still differ. The slope is not smoothed and matches from sample 0.
    const std::vector<Case> cases {
        { "cutoff, sub-block ending at 1216", at100, at200, 1184, true },
        { "cutoff, sub-block ending at 1184", at100, at200, 1152, false },
        { "slope, at once", at100, steeper, 0, true },
    };

    for (const auto& c : cases)
    {
        auto changed = preparedEngine (c.before);
        // Set after preparing, so this engine ramps from the old values, while the settled one
        // below is prepared with the new values and has no ramp to run.
        changed->setParameters (c.after);
        auto settled = preparedEngine (c.after);

        // The 600 samples from the impulse on leave room for its response, where a difference in
        // coefficients shows.
        std::vector<float> impulse ((size_t) c.silence + 600, 0.0f);
        impulse[(size_t) c.silence] = 0.5f;
        const auto a = processed (*changed, impulse), b = processed (*settled, impulse);
        EXPECT_EQ (bitIdentical (a.data(), b.data(), a.size()), c.arrived) << c.name;
    }
}

TEST (FilterEngine, DeltaMonitoringPlaysTheBandTheFocusedFilterRemoves)
{
    // 100 Hz lies in the band the high-pass (1 kHz) removes, 12 kHz in the band the low-pass (3 kHz) removes.
    enum Band
    {
        low,
        high,
        silence
    };

    struct Case
    {
        bool hpf, lpf;
        AuditionFocus focus;
        Band expected;
    };

    // The first two cases ask for the focus of the filter that is off and must still play the band
    // of the one that is on. With neither on, the removed gain is 0 and silence is left.
    const std::vector<Case> cases {
        { true, false, AuditionFocus::LowPass, low },      { false, true, AuditionFocus::HighPass, high },
        { true, true, AuditionFocus::HighPass, low },      { true, true, AuditionFocus::LowPass, high },
        { false, false, AuditionFocus::LowPass, silence },
    };

    auto input       = sine (100.0, 0.1f, 24000);
    const auto upper = sine (12000.0, 0.1f, 24000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += upper[i];

    for (const auto& c : cases)
    {
        auto p          = bothFilters (Slope96, 1000.0f, 3000.0f);
        p.hpfEnabled    = c.hpf;
        p.lpfEnabled    = c.lpf;
        p.auditionFocus = c.focus;
        auto engine     = preparedEngine (p);
        engine->setDeltaMonitoring (true);
        // The request is reported at once, whereas isDeltaMonitoringApplied is checked only after
        // a block has been processed.
        EXPECT_TRUE (engine->isDeltaMonitoring());

        const auto output = processed (*engine, input);
        EXPECT_TRUE (engine->isDeltaMonitoringApplied());

        // Measured from sample 12000 on, well after the 720-sample fade-in. The window holds 25
        // periods of 100 Hz and 3000 of 12 kHz, so neither tone leaks into the other's result.
        const auto lowLevel  = amplitudeAt (output, 12000, 12000, 100.0),
                   highLevel = amplitudeAt (output, 12000, 12000, 12000.0);
        EXPECT_NEAR (lowLevel, c.expected == low ? 0.1 : 0.0, 2e-3) << c.hpf << c.lpf << (int) c.focus;
        EXPECT_NEAR (highLevel, c.expected == high ? 0.1 : 0.0, 2e-3) << c.hpf << c.lpf << (int) c.focus;
    }
}

TEST (FilterEngine, ChangingTheFocusCrossfadesBetweenTheRemovedBands)
{
    auto p    = bothFilters (Slope96, 1000.0f, 3000.0f);
    // lowP keeps the default focus, so the test depends on that default being HighPass, whose
    // removed band is the low one.
    auto lowP = p, highP = p;
    highP.auditionFocus = AuditionFocus::LowPass;

    auto switching = preparedEngine (lowP), stayingLow = preparedEngine (lowP), alwaysHigh = preparedEngine (highP);
    auto input = noise (12000, 0.2f, 3);
    std::vector<std::vector<float>> outputs;

    // The same warm-up for all three ends the delta fade and gives their removed-band sections
    // equal states. The focus is then the only difference left.
    for (auto* engine : { switching.get(), stayingLow.get(), alwaysHigh.get() })
    {
        engine->setDeltaMonitoring (true);
        processed (*engine, input);
    }

    switching->setAuditionFocus (AuditionFocus::LowPass);
    for (auto* engine : { switching.get(), stayingLow.get(), alwaysHigh.get() })
        outputs.push_back (processed (*engine, noise (2000, 0.2f, 4)));

    // The first samples are still almost the low band; from 15 ms (720 samples) on only the high band is heard.
    auto largestStep = 0.0f;
    // After 32 of 720 steps the mix has moved by about 4 %. The difference from the engine that
    // stays low must exist, but be small; a hard switch would exceed the limit.
    for (size_t i = 0; i < 32; ++i)
        largestStep = std::max (largestStep, std::abs (outputs[0][i] - outputs[1][i]));
    EXPECT_GT (largestStep, 0.0f);
    EXPECT_LT (largestStep, 0.02f);
    // Up to here the low band still has a small share. The 720th step, at index 719, lands exactly
    // on the target, so from 720 on the outputs can be compared bit for bit.
    EXPECT_FALSE (bitIdentical (outputs[0].data() + 700, outputs[2].data() + 700, 20));
    EXPECT_TRUE (bitIdentical (outputs[0].data() + 720, outputs[2].data() + 720, 2000 - 720));
}

TEST (FilterEngine, BypassFadesToTheDryInputThenLeavesEverythingFrozen)
{
    // Two engines bypassed for different stretches of different audio resume identically: nothing advanced.
    auto p         = bothFilters (Slope48);
    auto shortStop = preparedEngine (p), longStop = preparedEngine (p);

    for (auto* engine : { shortStop.get(), longStop.get() })
    {
        processed (*engine, noise (3000, 0.3f, 1));
        p.bypass = true;
        engine->setParameters (p);
        processed (*engine, noise (720, 0.3f, 2)); // the 15 ms fade
    }

    // The fade has used up its 720 samples, so the input must come back untouched. Different
    // lengths and seeds would leave different states behind if anything still ran.
    for (const auto& [engine, length] : { std::pair { shortStop.get(), 100 }, std::pair { longStop.get(), 5000 } })
    {
        const auto input  = noise (length, 0.3f, length);
        const auto output = processed (*engine, input);
        EXPECT_TRUE (bitIdentical (input.data(), output.data(), input.size()));
    }

    p.bypass = false;
    std::vector<std::vector<float>> resumed;
    for (auto* engine : { shortStop.get(), longStop.get() })
    {
        // Both engines fade in again from the states frozen at the end of the bypass fade, and the
        // noise is the same for both.
        engine->setParameters (p);
        resumed.push_back (processed (*engine, noise (4000, 0.3f, 9)));
    }
    EXPECT_TRUE (bitIdentical (resumed[0].data(), resumed[1].data(), resumed[0].size()));
}

TEST (FilterEngine, ABlockLargerThanTheBuffersIsProcessedInChunks)
{
    // 40000 samples with buffers of 16384: the same as handing over 16384, 16384 and 7232 samples.
    auto p       = bothFilters (Slope72, 60.0f, 9000.0f);
    auto whole   = preparedEngine (p);
    auto chunked = preparedEngine (p);
    // The change starts a cutoff ramp at the first sample, so the comparison covers moving
    // coefficients too. As 16384 is 512 sub-blocks of 32, splitting the call there does not shift
    // the sub-block grid.
    p.hpfFreq    = 300.0f;
    whole->setParameters (p);
    chunked->setParameters (p);

    const auto input = noise (40000, 0.5f, 5);
    const auto a     = processed (*whole, input);

    std::vector<float> b;
    for (const auto& [start, length] : { std::pair { 0, 16384 }, std::pair { 16384, 16384 }, std::pair { 32768, 7232 } })
    {
        const auto part = processed (*chunked,
                                     std::vector<float> (input.begin() + start, input.begin() + start + length));
        b.insert (b.end(), part.begin(), part.end());
    }
    EXPECT_TRUE (bitIdentical (a.data(), b.data(), a.size()));
}

TEST (FilterEngine, AMonoStreamIsProcessedLikeOneChannelOfStereo)
{
    struct Case
    {
        const char* name;
        bool oversampling, delta;
    };

    for (const auto& c :
         { Case { "filters", false, false }, Case { "oversampled", true, false }, Case { "delta", false, true } })
    {
        auto p           = bothFilters (Slope36);
        p.oversampling2x = c.oversampling;
        p.resonance      = 0.6f;
        auto stereo = preparedEngine (p), mono = preparedEngine (p);
        stereo->setDeltaMonitoring (c.delta);
        mono->setDeltaMonitoring (c.delta);

        auto left        = noise (5000, 0.8f, 11);
        // The stereo run works on a copy, so left still holds the input when the mono engine
        // overwrites it in place.
        const auto other = processed (*stereo, left);
        mono->processStereo (left.data(), nullptr, (int) left.size());
        EXPECT_TRUE (bitIdentical (left.data(), other.data(), left.size())) << c.name;
    }
}

struct BurstCase
{
    const char* name;
    FilterParams params;
    bool delta;
    // First index, counted over both calls, from which the output must be finite. The burst at
    // 1000 to 1002 lies in the sub-block from 992 to 1023, hence 1024 for the cases without
    // oversampling.
    size_t finiteFrom; // oversampled: from the next call on
};

std::vector<BurstCase> burstCases()
{
    auto oversampled           = bothFilters (Slope48);
    oversampled.oversampling2x = true;

    auto midSide         = bothFilters (Slope48);
    midSide.hpfPlacement = StereoPlacement::Mid;
    midSide.lpfPlacement = StereoPlacement::Side;

    return {
        { "Slope48", bothFilters (Slope48), false, 1024 },
        { "Brickwall", bothFilters (Brickwall), false, 1024 },
        { "DeltaMonitoring", bothFilters (Slope24), true, 1024 },
        { "Oversampled", oversampled, false, 4096 },
        { "MidSide", midSide, false, 1024 },
    };
}

class NonFiniteBurst : public ::testing::TestWithParam<std::tuple<std::int64_t, BurstCase>>
{
private:
    ScopedSimdTarget restriction { std::get<0> (GetParam()) };
};

TEST_P (NonFiniteBurst, OnlySilencesTheSubBlockItArrivesIn)
{
    const auto& c = std::get<1> (GetParam());
    auto engine   = preparedEngine (c.params);
    engine->setDeltaMonitoring (c.delta);

    // NaN and infinities of both signs arrive in a row, within one sub-block. The noise around
    // them gives the filters ordinary states before and after.
    auto burst  = noise (4096, 0.2f, 1);
    burst[1000] = std::numeric_limits<float>::quiet_NaN();
    burst[1001] = std::numeric_limits<float>::infinity();
    burst[1002] = -std::numeric_limits<float>::infinity();
    auto after  = processed (*engine, burst);
    // Appended to the first output, so indices from 4096 on belong to this second call, made on
    // the same engine.
    auto next   = processed (*engine, noise (4096, 0.2f, 2));
    after.insert (after.end(), next.begin(), next.end());

    for (size_t i = c.finiteFrom; i < after.size(); ++i)
        ASSERT_TRUE (std::isfinite (after[i])) << "sample " << i;
    // Finite output could also be silence. The window lies in the second call, where the noise
    // must still come through at 1 kHz.
    EXPECT_GT (amplitudeAt (after, 6000, 2000, 1000.0), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Targets, NonFiniteBurst,
                          ::testing::Combine (::testing::ValuesIn (Testing::runnableSimdTargets()),
                                              ::testing::ValuesIn (burstCases())),
                          [] (const auto& test) {
    return simdTargetTestName (std::get<0> (test.param)) + "_" + std::get<1> (test.param).name;
});

//==============================================================================
uint32_t bitsOf (float value)
{
    uint32_t bits;
    // Copying the bytes is the defined way to reinterpret a float; a pointer cast would break the
    // aliasing rules.
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatFromBits (uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** Distance from the exact tanh in units of the float spacing at the result. */
double ulpError (float input, float result)
{
    const auto exact = std::tanh ((double) input);
    const auto near  = std::abs ((float) exact);
    // Around zero the spacing says nothing useful, so a zero result counts as exact and any other
    // as infinitely wrong.
    if (near == 0.0f)
        return result == 0.0f ? 0.0 : std::numeric_limits<double>::infinity();

    // At a power of two the floats below lie twice as close as those above. Taking the smaller gap
    // is the stricter measure: for a result of 1 it is 2^-24, not 2^-23.
    const auto spacing = std::min (std::nextafter (near, 2.0f) - near, near - std::nextafter (near, 0.0f));
    return std::abs ((double) result - exact) / (double) spacing;
}

using Saturation = SimdTargetTest;

TEST_P (Saturation, StaysWithinOneUlpOfTanhOverTheWholeFloatRangeAndMatchesTheScalarForm)
{
    auto worst = 0.0;
    std::vector<float> inputs, outputs;

    // Handles one batch and empties it. A failed ASSERT leaves only this lambda, not the test.
    auto check = [&]
    {
        outputs = inputs;
        saturateInPlace (outputs.data(), (int) outputs.size());

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            // NaN results need not share the scalar form's bits, and have no distance from tanh,
            // so they only have to be NaN.
            if (std::isnan (inputs[i]))
            {
                ASSERT_TRUE (std::isnan (outputs[i]));
                continue;
            }

            // Compares bits, so the vector form may not differ from the scalar one even in the
            // sign of a zero.
            ASSERT_EQ (bitsOf (outputs[i]), bitsOf (saturate (inputs[i])))
                << "disagrees with the scalar form at " << inputs[i];
            worst = std::max (worst, ulpError (inputs[i], outputs[i]));
            ASSERT_LE (worst, 1.0) << "at " << inputs[i];
            ASSERT_EQ (std::signbit (outputs[i]), std::signbit (inputs[i])) << inputs[i];
        }
        inputs.clear();
    };

    // Every 17th float from 2^-13 to 9.5, where the curve bends, then every 1021st bit pattern of the whole
    // range: zeros, denormals, infinities and NaNs included; then every tail length a vector can leave.
    for (auto bits = 0x39000000u; bits <= 0x41180000u; bits += 17)
    {
        inputs.push_back (floatFromBits (bits));
        // Checking in batches of about a million floats bounds the memory. What is left over after
        // a loop stays in the list and is checked with the next batch.
        if (inputs.size() == 1u << 20)
            check();
    }
    // The counter has 64 bits because a 32-bit one would wrap round before exceeding the limit and
    // never end the loop. The stride gives about 4.2 million values.
    for (uint64_t bits = 0; bits <= 0xffffffffull; bits += 1021)
    {
        inputs.push_back (floatFromBits ((uint32_t) bits));
        if (inputs.size() == 1u << 20)
            check();
    }
    // Named one by one, since a stride of 1021 can step over them.
    for (const auto special :
         { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
           std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(), 1.0f })
        inputs.push_back (special);
    // Also takes the values that did not fill a last batch in the loops above.
    check();

    for (int tail = 1; tail < 16; ++tail)
    {
        inputs.assign ((size_t) tail, 0.3f);
        // The last element differs from the rest, so a tail that is skipped or given a neighbour's
        // value shows up. Lengths 1 to 15 cover the remainders of vectors of up to 16 floats.
        inputs.back() = -2.5f;
        check();
    }

    // Puts the largest error into the test report, where it can be seen even when the test passes.
    RecordProperty ("worstUlp", std::to_string (worst));
}

INSTANTIATE_TEST_SUITE_P (Targets, Saturation, ::testing::ValuesIn (Testing::runnableSimdTargets()), SimdTargetNamer());
} // namespace
