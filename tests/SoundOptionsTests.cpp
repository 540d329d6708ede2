/*
 * Checks two promises about sound down to the last bit: a state that lacks the newer parameters
 * plays as it did when saved, and the processor hands its input back unchanged when nothing is
 * left to shape it. Saved state flows out of one instance, has entries stripped, and goes into
 * both a used and a fresh instance. One block of noise then runs through each, and the results are
 * compared byte for byte. Fixed random seeds make a failure repeat with the same samples.
 */
#include "core/ParameterTable.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::Testing::ProcessorFixture;

class SoundOptionsTest : public ProcessorFixture
{
protected:
    /** The processor's state as a build without the placements and the saturation switch saved it. */
    juce::MemoryBlock stateWithoutTheNewParameters()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        // Everything from numFirstReleaseParameters upward is removed, so this relies on newer
        // parameters being appended to the table. One inserted earlier would stay in the old state
        // and push an original one out.
        for (int i = ID::numFirstReleaseParameters; i < ID::numParameters; ++i)
            xml->removeChildElement (xml->getChildByAttribute ("id", ID::table[i].id), true);

        // Guards the helper itself: a leftover or additional child element would mean the tests
        // run on something other than an old state.
        EXPECT_EQ (xml->getNumChildElements(), ID::numFirstReleaseParameters);
        juce::MemoryBlock old;
        juce::AudioProcessor::copyXmlToBinary (*xml, old);
        return old;
    }

    // The generator is seeded anew on each call, so two processors get identical input. Samples
    // run from -0.8 to just under 0.8, as 1.6 * (0 - 0.5) is -0.8.
    juce::AudioBuffer<float> noiseThrough (PelmaraAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (5);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 1.6f * (random.nextFloat() - 0.5f));

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer;
    }
};

TEST_F (SoundOptionsTest, AnOldStateRestoresWithTheSoundItWasSavedWith)
{
    setPlain (ID::hpfEnabled, 1);
    setPlain (ID::hpfFreq, 300);
    const auto old = stateWithoutTheNewParameters();

    // This instance has moved away from the defaults of the new parameters before the old state arrives.
    setPlain (ID::hpfPlacement, 2);
    setPlain (ID::lpfPlacement, 3);
    setPlain (ID::saturation, 0);
    processor->setStateInformation (old.getData(), (int) old.getSize());

    EXPECT_EQ (getPlain (ID::hpfPlacement), 0.0f);
    EXPECT_EQ (getPlain (ID::lpfPlacement), 0.0f);
    EXPECT_EQ (getPlain (ID::saturation), 1.0f);
    EXPECT_EQ (getPlain (ID::hpfFreq), 300.0f);

    // And it sounds as a fresh instance given the same settings.
    PelmaraAudioProcessor fresh;
    fresh.setStateInformation (old.getData(), (int) old.getSize());
    fresh.prepareToPlay (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto expected = noiseThrough (fresh), output = noiseThrough (*processor);
    // Comparing bytes is stricter than comparing floats: 0.0f and -0.0f are equal as numbers but
    // differ here.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (output.getReadPointer (channel), expected.getReadPointer (channel),
                                sizeof (float) * (size_t) blockSize),
                   0);
}

TEST_F (SoundOptionsTest, WithSaturationAndBothFiltersOffTheProcessorPassesTheInputBitForBit)
{
    // Nothing in the loop touches the filters, so the test rests on the fixture starting with both
    // off.
    for (const auto oversampled : { false, true })
    {
        setPlain (ID::saturation, 0);
        setPlain (ID::oversampling2x, oversampled ? 1.0f : 0.0f);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize);
        juce::Random random (2);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, 4.0f * (random.nextFloat() - 0.5f)); // beyond full scale too

        // processBlock works in place, so the input is kept apart for the comparison.
        auto output = input;
        juce::MidiBuffer midi;
        processor->processBlock (output, midi);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (output.getReadPointer (channel), input.getReadPointer (channel),
                                    sizeof (float) * (size_t) blockSize),
                       0)
                << oversampled;
    }
}
} // namespace
