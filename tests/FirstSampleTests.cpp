/*
 * Checks that audio runs at its target settings from the very first sample after a prepare or a
 * reset, with no glide left over. The processor cases compare two instances fed the same
 * repeatable two-tone signal: one was set before prepareToPlay, the other reached the settings
 * while running. The engine cases change a parameter snapshot between two blocks, reset, and
 * compare the second block with that of a newly prepared engine. The order of calls is what is
 * under test: settings given before prepareToPlay, prepare or reset must hold at once, while later
 * ones may ramp.
 */
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "dsp/FilterEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// After prepareToPlay the first block is processed with the settings the processor holds, never ramped into from
// the engine's own defaults.
namespace
{
namespace ID = Tolvane::ParameterIDs;

constexpr double rate   = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float plainValue;
};

struct FirstSampleCase
{
    const char* name;
    std::vector<Setting> settings;
};

// gtest finds this overload by argument-dependent lookup and prints the name in its messages;
// without it a case would appear as a dump of its bytes.
void PrintTo (const FirstSampleCase& c, std::ostream* out)
{
    *out << c.name;
}

void apply (PelmaraAudioProcessor& processor, const std::vector<Setting>& settings)
{
    auto& tree = processor.getParameterTree();
    // setValueNotifyingHost takes a normalised value from 0 to 1, so each plain value goes through
    // its parameter's own range first. The ids must exist in the tree, because getParameter
    // returns null for an unknown one.
    for (const auto& [id, plain] : settings)
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (plain));
}

/** 500 Hz and 5 kHz, different in each channel; at sample n of the signal. */
juce::AudioBuffer<float> signalBlock (long start)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            // Time follows from the absolute sample index, so consecutive blocks join without a
            // phase jump: block 1 starts at 512 / 48000 s, one sample after the last of block 0.
            const auto t = (double) (start + i) / rate;
            // The channel number shifts the 500 Hz tone by one radian on the right, while the 5
            // kHz tone is equal on both sides. Mid and side therefore both carry signal, and the
            // peak stays within 0.4.
            buffer.setSample (channel, i,
                              (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 500.0 * t + channel)
                                       + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t)));
        }
    return buffer;
}

/** Channel 0 and 1 of the signal's first blocks through the processor, one after the other. */
std::vector<float> playSignal (PelmaraAudioProcessor& processor, int numBlocks)
{
    std::vector<float> output;
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        auto buffer = signalBlock ((long) block * blockSize);
        processor.processBlock (buffer, midi);
        // Sample i of channel c in block b lands at index (2 * b + c) * 512 + i, which the failure
        // message of the comparison below turns back into a block and a sample.
        for (int channel = 0; channel < 2; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }
    return output;
}

class FirstSample : public ::testing::TestWithParam<FirstSampleCase>
{
};

// The reference is a processor that reached the settings during a second of silence (the filters stay at rest),
// so its ramps are over and its states are clear when the signal starts.
TEST_P (FirstSample, IsProcessedWithTheSettingsHeldAtPrepare)
{
    PelmaraAudioProcessor prepared, settled;
    apply (prepared, GetParam().settings);
    prepared.prepareToPlay (rate, blockSize);

    settled.prepareToPlay (rate, blockSize);
    apply (settled, GetParam().settings);
    juce::MidiBuffer midi;
    // The cast binds before the division: 48000 / 512 gives 93 whole blocks, or 0.992 s.
    for (int block = 0; block < (int) rate / blockSize; ++block)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        settled.processBlock (silence, midi);
    }

    const auto fromPrepare = playSignal (prepared, 8);
    const auto reference   = playSignal (settled, 8);
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR (fromPrepare[i], reference[i], 1.0e-6f)
            << "sample " << i % blockSize << " of block " << i / blockSize / 2;
}

// Slopes are choice indices, not decibels. The lambda's strings become part of the test names,
// where gtest accepts letters, digits and underscores and needs them to be unique.
INSTANTIATE_TEST_SUITE_P (
    Processor, FirstSample,
    ::testing::Values (
        FirstSampleCase { "HighPass1kHz24dB", { { ID::hpfEnabled, 1.0f }, { ID::hpfFreq, 1000.0f } } },
        FirstSampleCase { "BothWithCurveAndResonance",
                          { { ID::hpfEnabled, 1.0f },
                            { ID::hpfFreq, 300.0f },
                            { ID::hpfCurve, 0.6f },
                            { ID::lpfEnabled, 1.0f },
                            { ID::lpfFreq, 2000.0f },
                            { ID::lpfSlope, 6.0f },
                            { ID::lpfCurve, -0.4f },
                            { ID::resonance, 0.7f } } },
        FirstSampleCase { "LowPassOversampled",
                          { { ID::lpfEnabled, 1.0f }, { ID::lpfFreq, 800.0f }, { ID::oversampling2x, 1.0f } } },
        FirstSampleCase { "Bypass", { { ID::hpfEnabled, 1.0f }, { ID::hpfFreq, 1000.0f }, { ID::bypass, 1.0f } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (FirstSample, WithBypassOnIsTheInputBitForBit)
{
    PelmaraAudioProcessor processor;
    // Both filters and the level match are switched on, so that a trace of their work in the
    // output would break the exact comparison.
    apply (processor,
           { { ID::hpfEnabled, 1.0f }, { ID::lpfEnabled, 1.0f }, { ID::levelMatch, 1.0f }, { ID::bypass, 1.0f } });
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        auto buffer         = signalBlock ((long) block * blockSize);
        // processBlock works in place, so the input has to be copied before the call.
        const auto original = buffer;
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i))
                    << "channel " << channel << ", sample " << i << " of block " << block;
    }
}

struct ResetCase
{
    const char* name;
    void (*change) (Tolvane::FilterParams&);
};

void PrintTo (const ResetCase& c, std::ostream* out)
{
    *out << c.name;
}

class AfterAnEngineReset : public ::testing::TestWithParam<ResetCase>
{
};

/** The left and right output of one block of the signal, from sample blockSize on. */
std::vector<float> secondBlockThrough (Tolvane::FilterEngine& engine)
{
    // Starting at sample 512 continues the signal for an engine that has played block 0, and gives
    // a fresh engine the same input.
    auto buffer = signalBlock (blockSize);
    engine.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
    std::vector<float> output (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    output.insert (output.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    return output;
}

// Every setting changed just before a reset would glide for 15 to 25 ms without one; after it the audio is
// what an engine prepared with the new settings makes from its first sample.
TEST_P (AfterAnEngineReset, TheFirstSampleIsProcessedWithTheLastSnapshot)
{
    Tolvane::FilterParams params;
    params.hpfEnabled = true;
    params.hpfFreq    = 1000.0f;

    Tolvane::FilterEngine engine;
    engine.prepare (rate, blockSize);
    engine.setParameters (params);
    // This block leaves the filters with states and the engine with settings in use, so that the
    // reset has something to clear and a glide to cut short.
    auto buffer = signalBlock (0);
    engine.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);

    GetParam().change (params);
    // The snapshot goes in before the reset, which has to jump to it; in the opposite order the
    // new values would arrive as an ordinary change.
    engine.setParameters (params);
    engine.reset();

    Tolvane::FilterEngine fresh;
    fresh.setParameters (params);
    fresh.prepare (rate, blockSize);

    const auto afterReset = secondBlockThrough (engine);
    const auto reference  = secondBlockThrough (fresh);
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ (afterReset[i], reference[i]) << "sample " << i % blockSize << " of channel " << i / blockSize;
}

void turnBypassOn (Tolvane::FilterParams& p)
{
    p.bypass = true;
}

void moveTheHighPass (Tolvane::FilterParams& p)
{
    p.hpfFreq = 4000.0f;
}

void addCurveAndResonance (Tolvane::FilterParams& p)
{
    p.hpfCurve  = 0.7f;
    p.resonance = 0.8f;
}

void turnSaturationOff (Tolvane::FilterParams& p)
{
    p.saturation = false;
}

void placeBothFilters (Tolvane::FilterParams& p)
{
    // The signal differs between the channels in its 500 Hz tone, so the side signal is not
    // silent. The low-pass is off in the base settings and must be enabled for its placement to
    // count.
    p.hpfPlacement = Tolvane::StereoPlacement::Side;
    p.lpfEnabled   = true;
    p.lpfFreq      = 3000.0f;
    p.lpfPlacement = Tolvane::StereoPlacement::Left;
}

INSTANTIATE_TEST_SUITE_P (Engine, AfterAnEngineReset,
                          ::testing::Values (ResetCase { "Bypass", turnBypassOn },
                                             ResetCase { "Frequency", moveTheHighPass },
                                             ResetCase { "CurveAndResonance", addCurveAndResonance },
                                             ResetCase { "SaturationOff", turnSaturationOff },
                                             ResetCase { "Placement", placeBothFilters }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
