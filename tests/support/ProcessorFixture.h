/*
 * Gives each test its own processor, prepared at the fixture's sample rate and block size before
 * the test body runs and destroyed after it. Tests set parameters in plain units, push sine blocks
 * through the processor and inspect the buffer, which is processed in place.
 */
#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tolvane::Testing
{
/** A prepared processor with helpers to set parameters by their plain values. */
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<PelmaraAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void TearDown() override { processor.reset(); }

    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }

    void setPlain (const char* id, float plainValue)
    {
        auto* parameter = tree().getParameter (id);
        // A failed assertion returns from this helper only; the test body carries on.
        ASSERT_NE (parameter, nullptr) << id;
        // The host-facing setter takes a value from 0 to 1, so the parameter's own range converts
        // it: in a linear range of -24 to 24, a plain 0 becomes 0.5.
        parameter->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (plainValue));
    }

    float getPlain (const char* id) { return tree().getRawParameterValue (id)->load(); }

    /** Runs one block of a sine through the processor. */
    void processSine (juce::AudioBuffer<float>& buffer, float frequency = 1000.0f, float amplitude = 0.25f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i,
                                  amplitude
                                      * std::sin (juce::MathConstants<float>::twoPi * frequency
                                                  * (float) (samplePosition + i) / (float) sampleRate));
        // Advanced once, after all channels, so they share the same phase and the next block
        // continues the wave: after a 512-sample block, the next starts at sample 512 without a
        // jump.
        samplePosition += buffer.getNumSamples();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    double sampleRate   = 48000.0;
    int blockSize       = 512;
    long samplePosition = 0;
    std::unique_ptr<PelmaraAudioProcessor> processor;
};
} // namespace Tolvane::Testing
