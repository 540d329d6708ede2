// Built with -fsanitize=thread: a data race between the audio thread and the message thread ends the run with
// a report (halt_on_error below), so the test passing means no race was seen.

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The ThreadSanitizer runtime looks this function up by name as it starts, before main, so the
// name and the C linkage must stay. Settings in the TSAN_OPTIONS environment variable are applied
// after these and win over them.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

namespace
{
namespace ID = Tolvane::ParameterIDs;

/** Runs processBlock back to back on its own thread, as a host's audio callback does, until stopped. */
class AudioThread
{
public:
    static constexpr int blockSize = 2048;

    AudioThread (PelmaraAudioProcessor& p, int channels) : processor (p), numChannels (channels)
    {
        // Started in the body, once every member that run() reads is initialised.
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        // The flag has to be set before the join: run() leaves its loop only when it sees it, so
        // the other order would wait forever.
        shouldStop.store (true);
        thread.join();
    }

    long getBlocksProcessed() const { return blocksProcessed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (numChannels, 3 * blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! shouldStop.load())
        {
            // About one block in twenty has 6144 samples, three times the size given to
            // prepareToPlay; the others have 1 to 2048. nextInt (blockSize) gives 0 to 2047, so
            // the added 1 rules out an empty block.
            const auto numSamples = random.nextInt (20) == 0 ? 3 * blockSize : 1 + random.nextInt (blockSize);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            // Refers to the channels of buffer without copying, so a short block needs no
            // allocation and processBlock works in place.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
            processor.processBlock (block, midi);
            blocksProcessed.fetch_add (1);
        }
    }

    PelmaraAudioProcessor& processor;
    int numChannels;
    // Both threads use this flag and the counter below while the loop runs. They are atomic so
    // that the test adds no race of its own to the report.
    std::atomic<bool> shouldStop { false };
    std::atomic<long> blocksProcessed { 0 };
    std::thread thread;
};

/** One message-thread action of the kinds the editor, the preset manager and the host wrapper perform. */
void performRandomMessageThreadAction (PelmaraAudioProcessor& processor, juce::Random& random,
                                       const juce::MemoryBlock& savedState)
{
    auto& presets = processor.getPresetManager();

    // Draws 0 to 9: each numbered case has one chance in ten, and 9 alone reaches the default,
    // which moves every parameter.
    switch (random.nextInt (10))
    {
        case 0: processor.setDeltaMonitoring (random.nextBool()); break;
        case 1:
            processor.setAuditionFocus (random.nextBool() ? Tolvane::AuditionFocus::LowPass
                                                          : Tolvane::AuditionFocus::HighPass);
            break;
        case 2: presets.loadPreset (random.nextInt (presets.getNumPresets())); break;
        case 3: random.nextBool() ? presets.nextPreset() : presets.previousPreset(); break;
        case 4: presets.toggleAB(); break;
        case 5: random.nextBool() ? presets.copyAToB() : presets.copyBToA(); break;
        case 6: processor.setStateInformation (savedState.getData(), (int) savedState.getSize()); break;
        case 7:
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            break;
        }
        case 8: processor.setOversampling2x (random.nextBool()); break;
        default:
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());
            break;
    }

    // The results are thrown away; the reads themselves are wanted, so that these getters also run
    // against the audio thread after each action.
    juce::ignoreUnused (processor.isDeltaMonitoring(), processor.getAuditionFocus(), processor.getCurrentProgram());
}

void runMessageThreadAgainstAudioThread (int numChannels)
{
    PelmaraAudioProcessor processor;

    if (numChannels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    processor.prepareToPlay (48000.0, AudioThread::blockSize);
    processor.getPresetManager().loadPreset (10); // both filters on, so the focus and delta paths all run

    // Taken before the audio thread starts, so case 6 keeps returning to this one state, whatever
    // the other actions have changed since.
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    juce::Random random (5);
    long actions = 0;
    {
        // The inner scope ends this object, and so joins its thread, before releaseResources runs
        // below.
        AudioThread audio (processor, numChannels);
        const auto end = juce::Time::getMillisecondCounterHiRes() + 2500.0;

        // Goes on until both limits are met: 2.5 seconds have passed and 200 blocks are done. On a
        // slow machine the block count keeps the run from ending with too little overlap.
        while (juce::Time::getMillisecondCounterHiRes() < end || audio.getBlocksProcessed() < 200)
        {
            performRandomMessageThreadAction (processor, random, savedState);
            ++actions;
        }

        std::printf ("[ figures  ] %d channel(s): %ld message-thread actions against %ld audio blocks\n", numChannels,
                     actions, audio.getBlocksProcessed());
    }

    processor.releaseResources();
}

TEST (ThreadSanitizer, MessageThreadActionsDoNotRaceTheAudioThreadInStereo)
{
    runMessageThreadAgainstAudioThread (2);
}

TEST (ThreadSanitizer, MessageThreadActionsDoNotRaceTheAudioThreadInMono)
{
    runMessageThreadAgainstAudioThread (1);
}
} // namespace
