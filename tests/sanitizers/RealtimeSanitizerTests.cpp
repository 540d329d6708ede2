// Built with -fsanitize=realtime: inside a [[clang::nonblocking]] function any allocation, free, lock, wait
// or system call, however deep in JUCE or libc, stops the run with a report.

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
namespace ID = Tolvane::ParameterIDs;

// The effect analysis would flag the virtual call; the sanitizer checks everything beneath it at run time.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"

void processInRealtimeScope (PelmaraAudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    [[clang::nonblocking]]
{
    processor.processBlock (block, midi);
}

void allocateInRealtimeScope() [[clang::nonblocking]]
{
    auto* volatile memory = std::malloc (64);
    std::free (memory);
}

#pragma clang diagnostic pop

struct Configuration
{
    int slope;
    bool oversampling;
    bool mono;
    bool linearPhase = false;
};

/** Drives one processor through a four-second script in which every state the audio thread can be in occurs:
    level match idle, acquiring, tracking, silent and decaying; delta monitoring fading in and out with both
    focuses and with one filter; cutoff, curve and resonance ramps; placements and saturation crossfading;
    bypass fading and stopped; chunked blocks.
 */
class ScriptedSession
{
public:
    explicit ScriptedSession (const Configuration& c) : configuration (c)
    {
        if (configuration.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        numChannels = configuration.mono ? 1 : 2;
        processor.prepareToPlay (sampleRate, preparedBlock);
        buffer.setSize (numChannels, 3 * preparedBlock);
    }

    void run()
    {
        setPlain (ID::hpfSlope, (float) configuration.slope);
        setPlain (ID::lpfSlope, (float) configuration.slope);
        setPlain (ID::oversampling2x, configuration.oversampling ? 1.0f : 0.0f);
        setPlain (ID::hpfEnabled, 1);
        setPlain (ID::lpfEnabled, 1);
        setPlain (ID::levelMatch, 1);
        setPlain (ID::phaseMode, configuration.linearPhase ? 1.0f : 0.0f);

        while (seconds() < 4.0)
        {
            applyScriptAt (seconds());
            processNextBlock();
        }
    }

private:
    double seconds() const { return (double) samplesProcessed / sampleRate; }

    bool isSignalAt (double t) const { return (t >= 0.3 && t < 1.3) || (t >= 3.0 && t < 3.9); }

    void applyScriptAt (double t)
    {
        // Ramps keep moving while the signal plays.
        if (blockIndex % 4 == 0 && t < 1.3)
        {
            setPlain (ID::hpfFreq, 30.0f + 400.0f * random.nextFloat());
            setPlain (ID::lpfFreq, 2000.0f + 15000.0f * random.nextFloat());
            setPlain (ID::hpfCurve, random.nextFloat());
            setPlain (ID::lpfCurve, random.nextFloat());
            setPlain (ID::resonance, random.nextFloat());
        }

        once (0.60, [this] { processor.setDeltaMonitoring (true); });
        once (0.75, [this] { processor.setAuditionFocus (Tolvane::AuditionFocus::LowPass); });
        once (0.85, [this] { processor.setAuditionFocus (Tolvane::AuditionFocus::HighPass); });
        once (0.95, [this] { setPlain (ID::lpfEnabled, 0); });   // delta with one filter
        once (1.00, [this] { setPlain (ID::hpfPlacement, 2); }); // delta at a placement, then crossfades
        once (1.05, [this] { processor.setDeltaMonitoring (false); });
        once (1.15, [this] { setPlain (ID::lpfPlacement, 3); });
        once (1.20, [this] { setPlain (ID::saturation, 0); });
        once (1.25, [this] { setPlain (ID::saturation, 1); });
        once (1.10, [this] { setPlain (ID::lpfEnabled, 1); });
        once (3.40, [this] { setPlain (ID::bypass, 1); }); // fading, then stopped
        once (3.60, [this] { setPlain (ID::bypass, 0); });
        once (3.70, [this] { setPlain (ID::levelMatch, 0); });
        once (3.80,
              [this]
              {
            setPlain (ID::hpfEnabled, 0);
            setPlain (ID::lpfEnabled, 0);
        });
    }

    template <typename Action>
    void once (double at, Action action)
    {
        const auto blockStart    = seconds();
        const auto previousStart = blockStart - (double) lastBlockSize / sampleRate;

        if (at <= blockStart && at > previousStart)
            action();
    }

    void processNextBlock()
    {
        // Mostly small host blocks, now and then an empty one or one three times the prepared size.
        const auto choice     = random.nextInt (20);
        const auto numSamples = choice == 0 ? 0 : choice == 1 ? 3 * preparedBlock : 1 + random.nextInt (preparedBlock);
        const auto signal     = isSignalAt (seconds());

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, signal ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        processInRealtimeScope (processor, block, midi);

        // Linear phase: leave the design thread time to hand kernels over while the script runs.
        if (configuration.linearPhase)
            std::this_thread::sleep_for (std::chrono::microseconds (300));

        samplesProcessed += juce::jmax (numSamples, 1);
        lastBlockSize = juce::jmax (numSamples, 1);
        ++blockIndex;
    }

    void setPlain (const char* id, float value)
    {
        auto& tree = processor.getParameterTree();
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int preparedBlock = 4096; // above the processor's 2048 minimum, so long blocks are chunked

    Configuration configuration;
    PelmaraAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 8 };
    int numChannels       = 2;
    long samplesProcessed = 0;
    int lastBlockSize     = 1;
    long blockIndex       = 0;
};

TEST (RealtimeSanitizer, ProcessBlockStaysRealtimeSafeInEveryConfiguration)
{
    for (int slope = 0; slope <= 6; ++slope)
        for (const auto oversampling : { false, true })
            for (const auto mono : { false, true })
            {
                SCOPED_TRACE ("slope " + std::to_string (slope) + (oversampling ? ", oversampled" : "")
                              + (mono ? ", mono" : ", stereo"));
                ScriptedSession ({ slope, oversampling, mono }).run();
            }

    for (const auto mono : { false, true })
    {
        SCOPED_TRACE (std::string ("linear phase, Brickwall") + (mono ? ", mono" : ", stereo"));
        ScriptedSession ({ 6, true, mono, true }).run();
    }
}

TEST (RealtimeSanitizer, AnAllocationInTheRealtimeScopeIsReported)
{
    EXPECT_DEATH (allocateInRealtimeScope(), "RealtimeSanitizer");
}
} // namespace
