/*
 * Checks the factory presets and the two comparison slots, A and B, of the preset manager. Tests
 * change live parameters, call the manager, then read back both the live values and the decoded
 * slot contents in one common parameter order. Loading a preset writes the parameters, then the
 * active slot, and only then calls the callback; toggling saves the slot being left before it
 * restores the other. The last test runs the manager on a tree that has just two parameters.
 */
#include "core/ParameterTable.h"
#include "core/PresetManager.h"
#include "support/ProcessorFixture.h"
#include "support/TestNames.h"

#include <array>
#include <climits>

namespace
{
using Tolvane::PresetManager;
using Tolvane::Testing::ProcessorFixture;
namespace ID = Tolvane::ParameterIDs;

using Values = std::array<float, ID::numParameters>;

class PresetManagerTest : public ProcessorFixture
{
protected:
    // Asks the current processor on each call, so it stays right in tests that replace the
    // processor halfway. A stored reference would dangle there.
    PresetManager& presets() { return processor->getPresetManager(); }

    Values liveValues()
    {
        // Filled in the order of ID::all, which the decoded slots and the expected lists share, so
        // values can be compared by index.
        Values values {};
        for (int i = 0; i < ID::numParameters; ++i)
            values[(size_t) i] = getPlain (ID::all[i]);
        return values;
    }

    /** The plain values a saved-state block holds, NaN for a parameter it lacks. */
    static Values decode (const juce::MemoryBlock& block)
    {
        Values values;
        // NaN is near no number, so a parameter missing from the block fails the comparison
        // instead of passing as zero. If the block cannot be read as XML the loop does not run,
        // and every value stays NaN.
        values.fill (std::numeric_limits<float>::quiet_NaN());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        for (int i = 0; xml != nullptr && i < ID::numParameters; ++i)
            if (const auto* element = xml->getChildByAttribute ("id", ID::all[i]))
                values[(size_t) i] = (float) element->getDoubleAttribute ("value");
        return values;
    }

    static void expectSame (const Values& actual, const Values& expected, const std::string& what)
    {
        for (int i = 0; i < ID::numParameters; ++i)
            EXPECT_NEAR (actual[(size_t) i], expected[(size_t) i], 1e-3f) << what << ": " << ID::all[i];
    }

    Values slot (int index) { return decode (presets().getSlot (index)); }
};

//==============================================================================
struct PresetRow
{
    const char* name;
    bool hpfOn;
    float hpfHz;
    int hpfSlope;
    float hpfCurve;
    bool lpfOn;
    float lpfHz;
    int lpfSlope;
    float lpfCurve, resonance;
};

// The row number is the preset's index, so the order matters: other tests load 0, 4, 7 and 9 by
// number and expect these values. The cutoff and slope of a filter that is off are checked too.
const PresetRow factoryTable[] = {
    { "Default", false, 80, 1, 0, false, 12000, 1, 0, 0 },
    { "Clean Low Cut", true, 80, 1, 0.2f, false, 20000, 1, 0, 0.08f },
    { "Gentle High Cut", false, 20, 1, 0, true, 12000, 0, 0.15f, 0.05f },
    { "Vocal Cleanup", true, 100, 1, 0.15f, true, 16000, 0, 0.1f, 0.12f },
    { "Full Band Filter", true, 250, 1, 0.4f, true, 4500, 1, 0.35f, 0.3f },
    { "Gentle Roll-Off", true, 100, 0, 0, true, 10000, 0, 0, 0.5f },
    { "Warm Vintage Roll-Off", true, 55, 0, 0.25f, true, 8500, 1, 0.2f, 0.15f },
    { "Steep Bus Framing", true, 35, 2, 0, true, 19000, 1, 0, 0 },
    { "Punchy Bass Bump", true, 60, 1, 0.3f, false, 20000, 1, 0, 0.45f },
    { "Acid Resonant Cut", false, 20, 1, 0, true, 3200, 3, 0.5f, 0.75f },
    { "Telephone Bandpass", true, 450, 1, 0.6f, true, 3200, 1, 0.6f, 0.25f },
    { "Dark Lo-Fi Radio", true, 220, 2, 0.5f, true, 2400, 2, 0.4f, 0.35f },
};

TEST_F (PresetManagerTest, ThereAreTwelveFactoryPresets)
{
    EXPECT_EQ (presets().getNumPresets(), (int) std::size (factoryTable));
}

class FactoryPreset : public PresetManagerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (FactoryPreset, WritesItsValuesSwitchesBypassAndLevelMatchOffAndLeavesOversamplingAlone)
{
    const auto index = GetParam();
    const auto& row  = factoryTable[index];

    // Start from settings unlike any preset; a parameter added after these is away from its default.
    for (const auto& parameter : ID::table)
        setPlain (parameter.id,
                  parameter.defaultValue == parameter.range.max ? parameter.range.min : parameter.range.max);
    // Bypass and level match start on, so that switching them off can be seen. Oversampling starts
    // on because it has to survive the load.
    for (const auto* id : { ID::hpfEnabled, ID::lpfEnabled, ID::bypass, ID::levelMatch, ID::oversampling2x })
        setPlain (id, 1.0f);
    // The values from here to the slopes occur in no row: the curves and resonances stay below
    // 0.99, no cutoff is 1234 Hz and no slope exceeds 3. A field the preset failed to write would
    // therefore show.
    for (const auto* id : { ID::hpfCurve, ID::lpfCurve, ID::resonance })
        setPlain (id, 0.99f);
    setPlain (ID::hpfFreq, 1234.0f);
    setPlain (ID::lpfFreq, 1234.0f);
    setPlain (ID::hpfSlope, 6.0f);
    setPlain (ID::lpfSlope, 6.0f);
    // Read back from the live parameters after all the settings, so kept parameters are compared
    // with what they really held.
    const auto before = liveValues();

    presets().loadPreset (index);

    EXPECT_EQ (presets().getPresetName (index), row.name);
    EXPECT_EQ (presets().getCurrentPresetIndex(), index);
    // The preset's own values; any parameter after these at its default, or kept when presets keep it.
    Values expected { row.hpfOn ? 1.0f : 0.0f,
                      row.hpfHz,
                      (float) row.hpfSlope,
                      row.hpfCurve,
                      row.lpfOn ? 1.0f : 0.0f,
                      row.lpfHz,
                      (float) row.lpfSlope,
                      row.lpfCurve,
                      row.resonance,
                      0.0f,
                      1.0f,
                      0.0f };
    // The list above fills the first twelve entries, up to level match; its last three are bypass
    // off, oversampling still on and level match off. Parameters further down the table are filled
    // in here, so a new one needs no change to the list as long as it comes after level match.
    for (int i = ID::indexOf (ID::levelMatch) + 1; i < ID::numParameters; ++i)
        expected[(size_t) i] = ID::table[i].keptByPresets ? before[(size_t) i] : ID::table[i].defaultValue;

    for (int i = 0; i < ID::numParameters; ++i)
        EXPECT_NEAR (liveValues()[(size_t) i], expected[(size_t) i], 0.05f) << ID::all[i];
}

// The end of Range is excluded, so the indices run from 0 to 11, one test for each row, named
// after its preset.
INSTANTIATE_TEST_SUITE_P (Factory, FactoryPreset, ::testing::Range (0, (int) std::size (factoryTable)),
                          [] (const auto& testInfo)
                          { return Tolvane::Testing::caseName (factoryTable[testInfo.param].name); });

TEST_F (PresetManagerTest, TheDefaultPresetPutsEveryParameterAtItsDefaultButThoseThePresetsKeep)
{
    // Every parameter away from its default: the far end of its range, or the near end when that is the default.
    for (const auto& row : ID::table)
        setPlain (row.id, row.defaultValue == row.range.max ? row.range.min : row.range.max);
    const auto before = liveValues();

    presets().loadPreset (0);

    for (int i = 0; i < ID::numParameters; ++i)
    {
        const auto& row = ID::table[i];
        // A kept parameter must still be at the far value set above, which differs from its
        // default; otherwise a reset of it would go unnoticed.
        EXPECT_NEAR (getPlain (row.id), row.keptByPresets ? before[(size_t) i] : row.defaultValue, 0.05f) << row.id;
    }
}

//==============================================================================
TEST_F (PresetManagerTest, NextAndPreviousWrapAroundFromThePresetLoadedLast)
{
    struct Case
    {
        int start;
        bool next;
        int expected;
    };
    // With twelve presets, 11 steps forward to 0 and 0 steps back to 11. The two cases from 5
    // cover the plain step either way.
    const Case cases[] = { { 11, true, 0 }, { 0, false, 11 }, { 5, true, 6 }, { 5, false, 4 } };

    for (const auto& c : cases)
    {
        presets().loadPreset (c.start);
        setPlain (ID::hpfFreq, 777.0f); // edits since the load do not change where stepping starts
        c.next ? presets().nextPreset() : presets().previousPreset();

        EXPECT_EQ (presets().getCurrentPresetIndex(), c.expected) << c.start << (c.next ? " next" : " previous");
        // Shows that stepping really loads the preset and does not just move the index: the 777 Hz
        // edit has to give way to the row's cutoff.
        EXPECT_NEAR (getPlain (ID::hpfFreq), factoryTable[c.expected].hpfHz, 0.05f);
    }
}

TEST_F (PresetManagerTest, AnOutOfRangeIndexChangesNothingAndCallsNoOne)
{
    presets().loadPreset (4);
    // This edit differs from the 0.3 of preset 4, so a reload of that preset would be noticed. It
    // is also absent from the slot copy taken below, so a stray store would show as well.
    setPlain (ID::resonance, 0.9f);
    const auto before = liveValues();
    const auto slotA  = presets().getSlot (0);

    int calls                = 0;
    presets().onPresetLoaded = [&calls] (int) { ++calls; };

    // -1 and 12 are the nearest indices outside the range of 0 to 11. The extreme integers would
    // expose arithmetic on the index that is done before the range check.
    for (const auto index : { -1, 12, 1000, INT_MIN, INT_MAX })
    {
        presets().loadPreset (index);
        EXPECT_EQ (presets().getPresetName (index), "User") << index;
    }

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 4);
    expectSame (liveValues(), before, "live parameters");
    EXPECT_EQ (presets().getSlot (0), slotA);
}

TEST_F (PresetManagerTest, LoadingStoresThePresetInTheActiveSlotOnlyThenCallsOnPresetLoadedOnce)
{
    for (const auto activeSlot : { 0, 1 })
    {
        // A new processor for each round starts with slot A active and both slots fresh, so one
        // toggle is enough to test slot B.
        processor = std::make_unique<PelmaraAudioProcessor>();
        if (activeSlot == 1)
            presets().toggleAB();
        const auto otherSlot = presets().getSlot (1 - activeSlot);

        int calls = 0, calledWith = -1;
        bool slotStoredFirst     = false;
        presets().onPresetLoaded = [&] (int index)
        {
            ++calls;
            calledWith      = index;
            // Runs inside loadPreset and records what a listener would see at that moment. Entry 8
            // is the resonance in the shared parameter order, 0.75 for this preset, and both the
            // slot and the live value must already have it.
            slotStoredFirst = std::abs (slot (activeSlot)[(size_t) 8] - 0.75f) < 1e-3f && getPlain (ID::resonance) > 0.7f;
        };

        presets().loadPreset (9); // "Acid Resonant Cut": resonance 0.75

        EXPECT_EQ (calls, 1) << "slot " << activeSlot;
        EXPECT_EQ (calledWith, 9);
        EXPECT_TRUE (slotStoredFirst) << "parameters and slot are updated before the callback";
        expectSame (slot (activeSlot), liveValues(), "the active slot holds the preset");
        EXPECT_EQ (presets().getSlot (1 - activeSlot), otherSlot) << "the other slot is untouched";
    }
}

//==============================================================================
TEST_F (PresetManagerTest, TogglingKeepsTheEditsOfEachSlot)
{
    const auto defaults = liveValues();
    EXPECT_EQ (presets().getActiveSlot(), 0);

    // This edit is not stored by hand. Its return after two toggles shows that toggleAB saves the
    // slot it leaves.
    setPlain (ID::hpfFreq, 500.0f);
    presets().toggleAB();
    EXPECT_EQ (presets().getActiveSlot(), 1);
    expectSame (liveValues(), defaults, "B starts with the default state");

    setPlain (ID::resonance, 0.6f);
    presets().toggleAB();
    EXPECT_EQ (presets().getActiveSlot(), 0);
    EXPECT_NEAR (getPlain (ID::hpfFreq), 500.0f, 0.05f) << "A's cutoff is back";
    // Back at the default of 0: the 0.6 set while B was active has not leaked into A.
    EXPECT_NEAR (getPlain (ID::resonance), 0.0f, 1e-6f);

    presets().toggleAB();
    EXPECT_NEAR (getPlain (ID::resonance), 0.6f, 1e-6f) << "B's change is back";
    EXPECT_NEAR (getPlain (ID::hpfFreq), 80.0f, 0.05f);
}

TEST_F (PresetManagerTest, CopyingBetweenSlots)
{
    enum Copy
    {
        aToB,
        bToA
    };
    struct Case
    {
        const char* description;
        Copy copy;
        bool bActive;
        float hpfHz, resonance, lpfHz; // the live parameters afterwards, which both slots then hold
    };
    // Slot A holds a 500 Hz cutoff, slot B a resonance of 0.6; the active slot has an unsaved 5 kHz low-pass edit.
    const Case cases[] = {
        { "A to B with A active keeps the live edit", aToB, false, 500.0f, 0.0f, 5000.0f },
        { "A to B with B active loads A", aToB, true, 500.0f, 0.0f, 12000.0f },
        { "B to A with B active keeps the live edit", bToA, true, 80.0f, 0.6f, 5000.0f },
        { "B to A with A active loads B", bToA, false, 80.0f, 0.6f, 12000.0f },
    };

    for (const auto& c : cases)
    {
        processor = std::make_unique<PelmaraAudioProcessor>();
        setPlain (ID::hpfFreq, 500.0f);
        // Going to B and back leaves A active with an edit stored in each slot. The optional third
        // toggle below then makes B active.
        presets().toggleAB();
        setPlain (ID::resonance, 0.6f);
        presets().toggleAB();
        if (c.bActive)
            presets().toggleAB();
        // Made after the last toggle, so at this point neither slot contains it.
        setPlain (ID::lpfFreq, 5000.0f);

        c.copy == aToB ? presets().copyAToB() : presets().copyBToA();

        EXPECT_EQ (presets().getActiveSlot(), c.bActive ? 1 : 0) << c.description;
        EXPECT_NEAR (getPlain (ID::hpfFreq), c.hpfHz, 0.05f) << c.description;
        EXPECT_NEAR (getPlain (ID::resonance), c.resonance, 1e-6f) << c.description;
        EXPECT_NEAR (getPlain (ID::lpfFreq), c.lpfHz, 0.5f) << c.description;
        // Both slots must equal the live values. When the source is active this also requires that
        // its unsaved edit was stored into it and not just into the copy.
        expectSame (slot (0), liveValues(), std::string (c.description) + ", slot A");
        expectSame (slot (1), liveValues(), std::string (c.description) + ", slot B");
    }
}

TEST_F (PresetManagerTest, StoringWritesTheActiveSlotOnlyAndNoSlotOperationChangesThePresetIndex)
{
    presets().loadPreset (7);

    for (const auto activeSlot : { 0, 1 })
    {
        if (presets().getActiveSlot() != activeSlot)
            presets().toggleAB();
        // Taken after the toggle, because toggling itself writes to the slot being left. An
        // earlier copy could differ for that reason alone.
        const auto otherSlot = presets().getSlot (1 - activeSlot);

        // Each slot gets its own value, so storing into the wrong one would change the other
        // slot's bytes.
        setPlain (ID::lpfCurve, activeSlot == 0 ? 0.3f : 0.8f);
        presets().storeCurrentToActive();

        expectSame (slot (activeSlot), liveValues(), "stored slot");
        EXPECT_EQ (presets().getSlot (1 - activeSlot), otherSlot);
    }

    presets().copyAToB();
    presets().copyBToA();
    presets().toggleAB();
    EXPECT_EQ (presets().getCurrentPresetIndex(), 7);
}

//==============================================================================
/** A processor whose tree lacks most of the parameters a preset writes. */
class PartialProcessor final : public juce::AudioProcessor
{
public:
    PartialProcessor() : tree (*this, nullptr, "Parameters", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Both defaults differ from what preset 9 writes: resonance goes from 0 to 0.75 and bypass
        // from on to off. A skipped write would therefore be visible.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ID::resonance, 1 }, "Resonance",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f),
                    std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ID::bypass, 1 }, "Bypass", true));
        return layout;
    }

    const juce::String getName() const override { return "Partial"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

TEST (PresetManagerOnAPartialTree, MissingParametersAreSkippedAndTheOthersStillWritten)
{
    // Declared before the manager, which works on this processor's tree; locals are destroyed in
    // reverse order, so the tree outlives the manager.
    PartialProcessor processor;
    PresetManager manager (processor.tree);

    manager.loadPreset (9);
    EXPECT_NEAR (processor.tree.getRawParameterValue (ID::resonance)->load(), 0.75f, 1e-6f);
    EXPECT_EQ (processor.tree.getRawParameterValue (ID::bypass)->load(), 0.0f);

    // Slot B still holds this tree's own defaults, so resonance returns to 0 and bypass to on.
    manager.toggleAB(); // restoring a slot must cope with the parameters the tree lacks
    EXPECT_NEAR (processor.tree.getRawParameterValue (ID::resonance)->load(), 0.0f, 1e-6f);
    EXPECT_EQ (processor.tree.getRawParameterValue (ID::bypass)->load(), 1.0f);

    // Slot A must have kept the preset's resonance, even though it could store only the two
    // parameters this tree has.
    manager.toggleAB();
    EXPECT_NEAR (processor.tree.getRawParameterValue (ID::resonance)->load(), 0.75f, 1e-6f);
}
} // namespace
