/*
 * Holds the parameter table to what the rest of the plugin gets from it. TableRow runs once per
 * row and compares it with the host parameter at the same index, with that parameter's text
 * conversion and with its behaviour when a saved state lacks it. The Snapshot tests follow plain
 * values from an array, or from the live tree, into FilterParams. Rows, host parameters and value
 * arrays share one order, so an index means the same in all of them.
 */
#include "core/ParameterTable.h"
#include "support/ProcessorFixture.h"

#include <string>

namespace
{
using Tolvane::FilterParams;
using Tolvane::Testing::ProcessorFixture;
namespace ID = Tolvane::ParameterIDs;

/** A plain value as far from the parameter's default as its range allows. */
float awayFromDefault (const ID::Parameter& row)
{
    // Picks an end of the range that differs from the default: a switch from 0 to 1 gives 1 when
    // it defaults to 0, and 0 when it defaults to 1.
    return row.defaultValue == row.range.max ? row.range.min : row.range.max;
}

//==============================================================================
class TableRow : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
protected:
    const ID::Parameter& row() const { return ID::table[GetParam()]; }

    juce::RangedAudioParameter* hostParameter()
    {
        // An index past the end, or a parameter of another class, gives null here, so callers
        // assert on the result before using it.
        return dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[GetParam()]);
    }
};

TEST_P (TableRow, BecomesTheHostParameterInItsPlace)
{
    ASSERT_EQ (processor->getParameters().size(), ID::numParameters);
    auto* host = hostParameter();
    ASSERT_NE (host, nullptr);
    auto& parameter = *host;
    EXPECT_EQ (parameter.getParameterID(), row().id);
    EXPECT_EQ (parameter.getName (64), row().name);

    const auto& range = parameter.getNormalisableRange();
    EXPECT_EQ (range.start, row().range.min);
    EXPECT_EQ (range.end, row().range.max);
    EXPECT_EQ (range.interval, row().range.step);
    // The host's default is normalised to 0..1, so it goes back through the range before the
    // comparison, which allows for float rounding on the way.
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter.getDefaultValue()), row().defaultValue);
    EXPECT_EQ (getPlain (row().id), row().defaultValue);

    // The kind decides the parameter class. Skew is compared for numbers only, and the names for
    // choices only.
    switch (row().kind)
    {
        case ID::Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter), nullptr); break;
        case ID::Kind::choice:
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices, ID::choiceNames (row()));
            break;
        }
        case ID::Kind::number:
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&parameter), nullptr);
            EXPECT_EQ (range.skew, row().range.skew);
            break;
    }
}

TEST_P (TableRow, ReadsBackItsOwnTextAtTheEndsAndTheDefault)
{
    auto* host = hostParameter();
    ASSERT_NE (host, nullptr);
    auto& parameter = *host;

    for (const auto plain : { row().range.min, row().defaultValue, row().range.max })
    {
        const auto normalised = parameter.convertTo0to1 (plain);
        const auto text       = parameter.getText (normalised, 0);
        // Text may round the value, but by no more than half a step, so that it still leads back
        // to the same step: a step of 0.1 allows 0.05.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValueForText (text)), plain, 0.5f * row().range.step)
            << plain << " shown as \"" << text << "\"";
    }
}

TEST_P (TableRow, KeepsItsDefaultInANewInstanceWhoseStateLacksIt)
{
    // A state saved before the parameter existed, every other parameter in it away from its default.
    juce::XmlElement xml ("Parameters");
    for (const auto& other : ID::table)
    {
        // Compares addresses, so only the row under test is left out of the state.
        if (&other == &row())
            continue;

        auto* element = xml.createNewChildElement ("PARAM");
        element->setAttribute ("id", other.id);
        element->setAttribute ("value", awayFromDefault (other));
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    // Checking the other rows as well proves that the state was really loaded. If it had been
    // ignored, the row under test would still show its default and the test would pass for
    // nothing.
    for (const auto& other : ID::table)
        EXPECT_FLOAT_EQ (getPlain (other.id), &other == &row() ? row().defaultValue : awayFromDefault (other))
            << other.id;
}

INSTANTIATE_TEST_SUITE_P (InHostOrder, TableRow, ::testing::Range (0, ID::numParameters),
                          [] (const auto& testInfo) { return std::string (ID::table[testInfo.param].id); });

//==============================================================================
TEST (Snapshot, PutsEveryParameterInItsOwnField)
{
    // Values unlike any default and unlike each other, so that a value landing in another field shows.
    ID::Values values {};
    // Looks the position up by id, so the test doesn't depend on the order of the rows.
    const auto set = [&values] (const char* id, float value) { values[(size_t) ID::indexOf (id)] = value; };
    set (ID::hpfEnabled, 1.0f);
    set (ID::hpfFreq, 123.4f);
    set (ID::hpfSlope, 2.0f);
    set (ID::hpfCurve, 0.31f);
    set (ID::lpfEnabled, 1.0f);
    set (ID::lpfFreq, 5678.9f);
    set (ID::lpfSlope, 5.0f);
    set (ID::lpfCurve, 0.62f);
    set (ID::resonance, 0.77f);
    set (ID::bypass, 1.0f);
    set (ID::oversampling2x, 1.0f);

    // Numbers are compared exactly because they should arrive unconverted. Slopes arrive as
    // indices: 2 becomes Slope36 and 5 becomes Slope96.
    const auto p = ID::makeFilterParams (values);
    EXPECT_TRUE (p.hpfEnabled);
    EXPECT_EQ (p.hpfFreq, 123.4f);
    EXPECT_EQ (p.hpfSlope, Tolvane::Slope36);
    EXPECT_EQ (p.hpfCurve, 0.31f);
    EXPECT_TRUE (p.lpfEnabled);
    EXPECT_EQ (p.lpfFreq, 5678.9f);
    EXPECT_EQ (p.lpfSlope, Tolvane::Slope96);
    EXPECT_EQ (p.lpfCurve, 0.62f);
    EXPECT_EQ (p.resonance, 0.77f);
    EXPECT_TRUE (p.bypass);
    EXPECT_TRUE (p.oversampling2x);
    EXPECT_EQ (p.auditionFocus, Tolvane::AuditionFocus::HighPass);
}

struct ReadingCase
{
    float raw;
    bool on;
    Tolvane::FilterSlope slope;
};

class SnapshotReading : public ::testing::TestWithParam<ReadingCase>
{
};

TEST_P (SnapshotReading, TakesASwitchAsOnAboveOneHalfAndAChoiceAsTheNearestIndex)
{
    const auto& c = GetParam();
    ID::Values values {};
    // The same raw number goes to a switch and to a choice, which read it by different rules.
    values[(size_t) ID::indexOf (ID::lpfEnabled)] = c.raw;
    values[(size_t) ID::indexOf (ID::hpfSlope)]   = c.raw;

    const auto p = ID::makeFilterParams (values);
    EXPECT_EQ (p.lpfEnabled, c.on);
    EXPECT_EQ (p.hpfSlope, c.slope);
}

// The value 0.5 separates the two rules: a switch needs more than one half and stays off, while a
// choice rounds up to index 1, Slope24. Likewise 2.49 rounds down to 2 and 5.5 up to 6, the last
// slope.
INSTANTIATE_TEST_SUITE_P (
    Snapshot, SnapshotReading,
    ::testing::Values (ReadingCase { 0.0f, false, Tolvane::Slope12 }, ReadingCase { 0.49f, false, Tolvane::Slope12 },
                       ReadingCase { 0.5f, false, Tolvane::Slope24 }, ReadingCase { 0.51f, true, Tolvane::Slope24 },
                       ReadingCase { 2.49f, true, Tolvane::Slope36 }, ReadingCase { 5.5f, true, Tolvane::Brickwall }));

class SnapshotOfTree : public ProcessorFixture
{
};

TEST_F (SnapshotOfTree, ReadsTheTreesCurrentValues)
{
    setPlain (ID::hpfFreq, 440.0f);
    setPlain (ID::lpfSlope, 6.0f);
    setPlain (ID::levelMatch, 1.0f);

    const auto values = ID::currentValues (tree());
    // Covers the untouched parameters too, and shows that the array holds plain values, such as
    // 440, rather than normalised ones.
    for (int i = 0; i < ID::numParameters; ++i)
        EXPECT_EQ (values[(size_t) i], getPlain (ID::all[i])) << ID::all[i];

    const auto p = ID::makeFilterParams (values);
    EXPECT_EQ (p.hpfFreq, 440.0f);
    EXPECT_EQ (p.lpfSlope, Tolvane::Brickwall);
}
} // namespace
