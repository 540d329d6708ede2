#pragma once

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
    /** The twelve host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Editor-facing operations (message thread).
    void setOversampling2x (bool on);
    bool isOversampling2x() const;
    void setDeltaMonitoring (bool on);
    bool isDeltaMonitoring() const;
    void setAuditionFocus (Tolvane::AuditionFocus focus);
    Tolvane::AuditionFocus getAuditionFocus() const;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    Tolvane::PresetManager& getPresetManager() noexcept { return presetManager; }
    Tolvane::SpectrumAnalyzer& getSpectrumAnalyzer() noexcept { return spectrumAnalyzer; }

    /** Largest number of samples processed in one pass. */
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    Tolvane::FilterParams takeParameterSnapshot() noexcept;
    float rawValue (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;
    Tolvane::FilterEngine filterEngine;
    Tolvane::LevelMatch levelMatcher;
    Tolvane::SpectrumAnalyzer spectrumAnalyzer;
    Tolvane::PresetManager presetManager;
    std::atomic<Tolvane::AuditionFocus> auditionFocus { Tolvane::AuditionFocus::HighPass };
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    bool prepared = false; // between prepareToPlay and releaseResources
    int maxBlockSize = 2048;
    std::array<std::atomic<float>*, 12> rawValues {};
    std::array<float, 12> lastFiniteValues {}; // audio thread: each parameter's last finite value

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmaraAudioProcessor)
};
