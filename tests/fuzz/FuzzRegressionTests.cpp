// Faults the fuzzers found, held down in the ordinary test build: the whole corpus is replayed through the
// fuzz targets' own properties, and each fault has a test of its own.

#include "FuzzTargets.h"

#include "core/ParameterTable.h"
#include "support/ProcessorFixture.h"

#include <limits>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::Testing::ProcessorFixture;

const juce::File corpusFolder { PELMARA_FUZZ_CORPUS };

using Target = Tolvane::Fuzzing::Failure (*) (const std::uint8_t*, std::size_t);

// Runs each file directly inside the folder (subfolders are not searched) through the target and
// expects an empty Failure. An empty or missing folder fails the test, so a wrong corpus path
// cannot pass by replaying nothing. The ASSERT macros return from this helper only: the caller's
// next replay still runs.
void replayCorpus (const juce::String& folder, Target target)
{
    const auto inputs = corpusFolder.getChildFile (folder).findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty()) << folder;

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        EXPECT_EQ (target (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), juce::String())
            << input.getFileName();
    }
}

TEST (FuzzCorpus, EveryInputKeepsEveryProperty)
{
    replayCorpus ("state", Tolvane::Fuzzing::restoreHostState);
    replayCorpus ("state", Tolvane::Fuzzing::restoreSlotState);
    replayCorpus ("text", Tolvane::Fuzzing::parseParameterText);
    replayCorpus ("process", Tolvane::Fuzzing::processFuzzedAudio);
}

//==============================================================================
class HostInput : public ProcessorFixture
{
protected:
    // ASSERT leaves at the first bad sample, which gives one message instead of one for each
    // sample. It returns from this helper only, so the calling test goes on.
    static void expectFinite (const juce::AudioBuffer<float>& buffer, float hostileSample)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << hostileSample << ", sample " << i;
    }

    /** The saved state with the high-pass cutoff changed and raw bytes added inside the root element. */
    juce::MemoryBlock stateWithHighPassAt (const juce::String& frequencyText, const std::string& insideRoot)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // The replacement matches only while the cutoff still holds 80.0 and the attributes are
        // written in this order; otherwise the text stays as it was.
        auto text = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())
                        ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                        .replace ("\"hpf_freq\" value=\"80.0\"", "\"hpf_freq\" value=\"" + frequencyText + "\"")
                        .toStdString();
        // rfind picks the last closing tag, so the bytes land after the existing children. Without
        // such a tag the position would be npos and insert would throw.
        text.insert (text.rfind ("</Parameters>"), insideRoot);

        juce::MemoryBlock wrapped;
        // The wrapper is built by hand because broken text could not pass through an XML tree. The
        // length counts the text alone: neither the eight bytes before it nor the byte after it.
        const auto length = (std::uint32_t) text.size();
        wrapped.append ("\x56\x43\x32\x21", 4);
        wrapped.append (&length, 4);
        wrapped.append (text.data(), text.size());
        wrapped.append ("", 1);
        return wrapped;
    }
};

TEST_F (HostInput, AStateWhoseTextIsBrokenIsIgnored)
{
    // Each of these once crashed JUCE's XML reader, made it read past its end or kept it busy for ever.
    const std::string brokenTexts[] = { "\xf6", "\xff\xff\xff<PARAM/>", "<PARAM id=\"\xc3\"/>",
                                        juce::String::repeatedString ("<a>", 200000).toStdString(),
                                        "<PARAM\x01 i\"x<?xml version=\"1.0\"?> v " };

    for (const auto& broken : brokenTexts)
    {
        // The changed cutoff is the marker: had the broken state been applied, the parameter would
        // read 500 instead of its 80 Hz default.
        const auto state = stateWithHighPassAt ("500.0", broken);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (getPlain (ID::hpfFreq), 80.0f) << broken.substr (0, 40);
    }

    // The control: the same cutoff change in well-formed text is taken up, which shows that the 80
    // Hz readings above come from a refusal and not from a marker that never got into the text.
    const auto valid = stateWithHighPassAt ("500.0", "");
    processor->setStateInformation (valid.getData(), (int) valid.getSize());
    EXPECT_FLOAT_EQ (getPlain (ID::hpfFreq), 500.0f);
}

TEST_F (HostInput, TextToValueGivesAFiniteValueInRangeForAnyText)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expectedPlain;
    };

    // Text that is no finite number ends at the bottom of the range, while an exponent too big for
    // a float is clamped to the end its sign points to: 1e55555555555 gives 20000 Hz and
    // -1e55555555555 gives 20 Hz. A k multiplies by a thousand, so 2.5k is 2500, and an e with no
    // digits after it is dropped, so 0.25e is 0.25.
    const Case cases[] = {
        { ID::hpfFreq, "nan", 20.0f },
        { ID::hpfFreq, "inf kHz", 20.0f },
        { ID::hpfFreq, "1e55555555555", 20000.0f },
        { ID::hpfFreq, "-1e55555555555", 20.0f },
        { ID::lpfFreq, "2.5e3", 2500.0f },
        { ID::lpfFreq, "2.5k", 2500.0f },
        { ID::resonance, "nan", 0.0f },
        { ID::resonance, "1e99999", 1.0f },
        { ID::hpfCurve, "0.25e", 0.25f },
        { ID::hpfCurve, " +0.5", 0.5f },
    };

    for (const auto& c : cases)
    {
        auto* parameter  = dynamic_cast<juce::RangedAudioParameter*> (tree().getParameter (c.id));
        const auto value = parameter->getValueForText (c.text);
        ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << c.id << " \"" << c.text << "\" read as " << value;
        EXPECT_NEAR (parameter->convertFrom0to1 (value), c.expectedPlain, 0.05f) << c.id << " \"" << c.text << "\"";
    }
}

TEST_F (HostInput, HostileSamplesNeverMakeTheFollowingAudioNonFinite)
{
    setPlain (ID::hpfEnabled, 1);
    setPlain (ID::lpfEnabled, 1);
    setPlain (ID::hpfSlope, 6);
    setPlain (ID::resonance, 0.7f);
    setPlain (ID::levelMatch, 1);
    setPlain (ID::oversampling2x, 1);
    processor->setDeltaMonitoring (true);

    // The two finite values lie just below the largest float, about 3.4e38, so a sum or gain
    // inside the processor can overflow to infinity even though the input is finite.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f };

    for (const auto sample : hostile)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        // Seven is odd, so the hits alternate between the channels: sample 0 on the left, 7 on the
        // right, 14 on the left.
        for (int i = 0; i < blockSize; i += 7)
            buffer.setSample (i % 2, i, sample);

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        expectFinite (buffer, sample);

        processSine (buffer); // the block after: no state may have kept a non-finite value
        expectFinite (buffer, sample);
    }
}

TEST (SlopeChanges, AStageComingBackIntoUseStartsFromSilence)
{
    // Brickwall at 5 kHz under loud noise, then 12 dB/oct swept down to 20 Hz in silence, then Brickwall again:
    // the fifteen stages that come back held their 5 kHz states, and the removed band played them at +36 dBFS.
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& tree    = processor.getParameterTree();
    auto setPlain = [&tree] (const char* id, float value)
    { tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value)); };

    setPlain (ID::hpfEnabled, 1);
    setPlain (ID::hpfFreq, 5000);
    setPlain (ID::hpfSlope, Tolvane::Brickwall);
    processor.setDeltaMonitoring (true);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (4);
    float peakAfterReturn = 0.0f;

    // At 48 kHz a block lasts about 10.7 ms: roughly 2.1 s of noise up to block 200, as much
    // silence up to block 400, then 50 more silent blocks with the steep slope back.
    for (int block = 0; block < 450; ++block)
    {
        if (block == 200)
            setPlain (ID::hpfSlope, Tolvane::Slope12);
        if (block == 210)
            setPlain (ID::hpfFreq, 20);
        if (block == 400)
            setPlain (ID::hpfSlope, Tolvane::Brickwall);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, block < 200 ? 2.0f * random.nextFloat() - 1.0f : 0.0f);

        processor.processBlock (buffer, midi);

        // Only the blocks from the return onwards count. The input has been zero for 200 blocks by
        // then, so anything above the limit of 1e-6 (-120 dB) was held in a stage's state.
        if (block >= 400)
            peakAfterReturn = juce::jmax (peakAfterReturn, buffer.getMagnitude (0, 512));
    }

    EXPECT_LT (peakAfterReturn, 1.0e-6f);
}

TEST (HostParameters, ANonFiniteValueFromTheHostLeavesTheAudioOnTheLastValue)
{
    // Two processors get the same settings and audio; one of them is then sent NaN for a cutoff, an amount
    // and a switch. (A choice never holds NaN: JUCE rounds it to an index of its own.)
    auto run = [] (bool sendNaN)
    {
        PelmaraAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        auto& tree = processor.getParameterTree();
        tree.getParameter (ID::hpfEnabled)->setValueNotifyingHost (1.0f);
        tree.getParameter (ID::hpfFreq)->setValueNotifyingHost (0.6f);
        tree.getParameter (ID::hpfSlope)->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::vector<float> output;

        for (int block = 0; block < 8; ++block)
        {
            if (block == 4 && sendNaN)
                for (const auto* id : { ID::hpfFreq, ID::resonance, ID::lpfEnabled })
                    tree.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

            // The phase runs on from block to block (block 1 starts at sample 256), so the sine
            // has no jumps at the joins.
            for (int i = 0; i < 256; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.3f * std::sin (0.05f * (float) (block * 256 + i)));

            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }

        return output;
    };

    // The match has to be exact, sample for sample. NaN is unequal to itself, so a NaN in the
    // output fails the comparison even if both runs produce it.
    EXPECT_EQ (run (true), run (false));
}

TEST (HostParameters, ANonFiniteValueFromTheHostIsSavedAsTheDefault)
{
    // JUCE's number writer has undefined behaviour for NaN; the state must hold a number a restore can read.
    PelmaraAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // Moving the cutoff off its default first tells the two outcomes apart: 80.0 in the saved text
    // is then the default and not the last good value.
    tree.getParameter (ID::hpfFreq)->setValueNotifyingHost (0.7f);
    tree.getParameter (ID::hpfFreq)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    tree.getParameter (ID::levelMatch)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getChildByAttribute ("id", ID::hpfFreq)->getStringAttribute ("value"), "80.0");
    EXPECT_EQ (xml->getChildByAttribute ("id", ID::levelMatch)->getStringAttribute ("value"), "0.0");
}
} // namespace
