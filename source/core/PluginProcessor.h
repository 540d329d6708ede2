#pragma once

#include "core/EditHistory.h"
#include "core/ParameterTable.h"
#include "core/PresetManager.h"
#include "dsp/FilterEngine.h"
#include "dsp/LevelMatch.h"
#include "dsp/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class PelmaraAudioProcessor final : public juce::AudioProcessor
{
public:
    PelmaraAudioProcessor();
    ~PelmaraAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The host parameters, in host order (the parameter table's). */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Editor-facing operations (message thread).
    void setOversampling2x (bool on);
    bool isOversampling2x() const;
    void setDeltaMonitoring (bool on);
    bool isDeltaMonitoring() const;

    /** Message thread. An open editor calls this on each refresh and says so with setLatencyReportedByEditor: a
        phase mode the host moved on the audio thread then reaches the host within a frame, and the processor's
        own look slows down. */
    void reportLatency() { latencyReporter.report(); }
    void setLatencyReportedByEditor (bool reported) { latencyReporter.setEditorReports (reported); }
    void setAuditionFocus (Tolvane::AuditionFocus focus);
    Tolvane::AuditionFocus getAuditionFocus() const;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    Tolvane::PresetManager& getPresetManager() noexcept { return presetManager; }
    Tolvane::SpectrumAnalyzer& getSpectrumAnalyzer() noexcept { return spectrumAnalyzer; }
    Tolvane::EditHistory& getEditHistory() noexcept { return editHistory; }

    /** Largest number of samples processed in one pass. */
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** True when the phase mode asks for "Linear Phase". */
    bool isLinearPhase() const noexcept;

    /** The latency "Linear Phase" has at a sample rate (the current one when 0), in samples. */
    int getLinearPhaseLatency (double sampleRate = 0.0) const noexcept;

private:
    /** Tells the host of a program change on the message thread, whichever thread loaded the preset: a host
        that hears it on another thread may defer it past the instance's life. A change made on another thread
        is told once that thread has been quiet for a moment, so that a burst of changes is told once and the
        host's own record of the program has caught up; one still waiting when the processor goes is dropped. */
    class ProgramChangeNotifier final : private juce::Timer
    {
    public:
        explicit ProgramChangeNotifier (juce::AudioProcessor& owner) : processor (owner) {}
        ~ProgramChangeNotifier() override { stopTimer(); }

        void notify();

        /** True while this thread tells the host: a program the host echoes back then is no new request. */
        bool isTellingOnThisThread() const noexcept
        {
            return tellingThread.load() == juce::Thread::getCurrentThreadId();
        }

    private:
        static constexpr int quietMilliseconds = 20;

        void timerCallback() override;
        void tell();

        juce::AudioProcessor& processor;
        std::atomic<juce::Thread::ThreadID> tellingThread { nullptr };
    };

    /** Keeps the latency the host is told in step with the phase mode, and has linear phase built in the
        background the first time it is wanted. The mode may move on any thread (host automation moves it on the
        audio thread), while a host hears of a latency change only on the message thread, so the message thread
        looks a few times a second, and at once when the mode moves on it. */
    class LatencyReporter final : private juce::Timer, private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit LatencyReporter (PelmaraAudioProcessor& owner) : processor (owner) {}
        ~LatencyReporter() override;

        /** Starts looking, when there is a message thread to look on. */
        void start();

        /** Has linear phase built in the background when the mode wants it and it is not built yet, and tells the
            host the mode's latency, when it differs from the one it was told. Message thread. */
        void report();

        /** Tells the host the mode's latency, when it differs from the one it was told; any thread. */
        void tellLatency();

        /** While an open editor's refresh reports as well, the timer looks only once a second: each of its looks
            wakes the timer thread and the message thread. */
        void setEditorReports (bool editorReports);

    private:
        static constexpr int intervalMilliseconds         = 50;
        static constexpr int intervalWhileEditorReportsMs = 1000;
        int currentIntervalMilliseconds() const noexcept;

        bool editorReports = false;

        void timerCallback() override { report(); }
        void parameterChanged (const juce::String& parameterID, float newValue) override;
        void startLinearPhaseWhenWanted();

        PelmaraAudioProcessor& processor;
    };

    /** Message thread (or the host's state thread): never from processBlock. */
    void announceValuesToLv2Host();
    Tolvane::FilterParams takeParameterSnapshot() noexcept;
    float rawValue (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;
    Tolvane::FilterEngine filterEngine;
    Tolvane::LevelMatch levelMatcher;
    Tolvane::SpectrumAnalyzer spectrumAnalyzer;
    Tolvane::PresetManager presetManager;
    Tolvane::EditHistory editHistory { *this, presetManager }; // the editor's changes, kept while the editor closes
    std::atomic<Tolvane::AuditionFocus> auditionFocus { Tolvane::AuditionFocus::HighPass };
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    bool prepared                                  = false; // between prepareToPlay and releaseResources
    int maxBlockSize                               = 2048;
    std::array<std::atomic<float>*, Tolvane::ParameterIDs::numParameters> rawValues {};
    Tolvane::ParameterIDs::Values lastFiniteValues {}; // audio thread: last finite values
    LatencyReporter latencyReporter { *this };
    ProgramChangeNotifier programChangeNotifier { *this }; // last, so that a pending notice goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmaraAudioProcessor)
};
