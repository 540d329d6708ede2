/*
 * Pins what a host and its user see of each parameter: place, id, name, range, default and text.
 * The expected figures are written out here rather than read from the plugin's own table, so a
 * change to that table fails a test instead of moving both sides together. HostParameter walks the
 * list by index, while ValueToText and TextToValue check the two directions of the text conversion
 * on TextCase entries.
 */
#include "core/ParameterTable.h"
#include "support/ProcessorFixture.h"
#include "support/TestNames.h"

#include <iterator>
#include <string>

namespace
{
using Tolvane::Testing::ProcessorFixture;
namespace ID = Tolvane::ParameterIDs;

struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
};

class ParameterSetTest : public ProcessorFixture
{
};

// The order is part of the expectation, since a row's index is also the host's index. A new
// parameter needs its row at the same place, or the count and the rows after it fail.
const ParameterRow parameterTable[] = {
    { ID::hpfEnabled, "HPF Enable", 0, 1, 1, 0 },
    { ID::hpfFreq, "HPF Frequency", 20, 20000, 0.1f, 80 },
    { ID::hpfSlope, "HPF Slope", 0, 6, 1, 1 },
    { ID::hpfCurve, "HPF Curve", 0, 1, 0.01f, 0 },
    { ID::lpfEnabled, "LPF Enable", 0, 1, 1, 0 },
    { ID::lpfFreq, "LPF Frequency", 20, 20000, 0.1f, 12000 },
    { ID::lpfSlope, "LPF Slope", 0, 6, 1, 1 },
    { ID::lpfCurve, "LPF Curve", 0, 1, 0.01f, 0 },
    { ID::resonance, "Resonance", 0, 1, 0.01f, 0 },
    { ID::bypass, "Bypass", 0, 1, 1, 0 },
    { ID::oversampling2x, "2x Oversampling", 0, 1, 1, 0 },
    { ID::levelMatch, "Level Match", 0, 1, 1, 0 },
    { ID::hpfPlacement, "HPF Placement", 0, 4, 1, 0 },
    { ID::lpfPlacement, "LPF Placement", 0, 4, 1, 0 },
    { ID::saturation, "Saturation", 0, 1, 1, 1 },
    { ID::phaseMode, "Phase Mode", 0, 1, 1, 0 },
};

TEST_F (ParameterSetTest, HostSeesTheTwelveThenThePlacementsTheSaturationSwitchAndThePhaseMode)
{
    EXPECT_EQ (processor->getParameters().size(), (int) std::size (parameterTable));
}

class HostParameter : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (HostParameter, SitsInItsPlaceWithItsNameRangeAndDefault)
{
    const auto index = GetParam();
    const auto& row  = parameterTable[index];
    // Checked before the lookup, so that a list that is too short fails with both numbers shown.
    ASSERT_LT (index, processor->getParameters().size());
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), row.id);
    EXPECT_EQ (parameter->getName (64), row.name);
    EXPECT_EQ (parameter->getVersionHint(), 1);
    const auto& range = parameter->getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);
    EXPECT_FLOAT_EQ (range.interval, row.interval);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
    EXPECT_FLOAT_EQ (getPlain (row.id), row.defaultValue);
}

INSTANTIATE_TEST_SUITE_P (InHostOrder, HostParameter, ::testing::Range (0, (int) std::size (parameterTable)),
                          [] (const auto& testInfo) { return std::string (parameterTable[testInfo.param].id); });

// With a skew of 0.25 the position is raised to the fourth power: 0.5 gives 0.0625, and 20 +
// 0.0625 * 19980 is 1268.75 Hz. The other way, 1000 Hz is 980 / 19980 of the span, about 0.049,
// whose fourth root is about 0.47.
TEST_F (ParameterSetTest, FrequencyRangeIsSkewedAroundOnePointTwoKilohertz)
{
    const auto range = tree().getParameterRange (ID::hpfFreq);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 1268.75f, 0.1f);
    EXPECT_NEAR (range.convertTo0to1 (1000.0f), 0.47f, 0.005f);
    EXPECT_FLOAT_EQ (range.skew, 0.25f);
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// GoogleTest finds this overload by the argument's type and uses it to show the case in a failure
// message.
void PrintTo (const TextCase& c, std::ostream* out)
{
    *out << c.id << " " << c.value << " \"" << c.text << "\"";
}

// Test names must be unique within a suite, so the id is joined to the text: two frequencies may
// both be given as 2500 Hz in different spellings.
std::string textCaseName (const ::testing::TestParamInfo<TextCase>& testInfo)
{
    return std::string (testInfo.param.id) + "_" + Tolvane::Testing::caseName (testInfo.param.text);
}

class ValueToText : public ProcessorFixture, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P (ValueToText, ShowsTheText)
{
    const auto& c   = GetParam();
    auto* parameter = tree().getParameter (c.id);
    // getText takes a normalised value, so the plain one goes through the parameter's range first.
    EXPECT_EQ (parameter->getText (tree().getParameterRange (c.id).convertTo0to1 (c.value), 0), c.text);
}

// The unit is chosen before rounding: 999.9 is below 1000, so it stays in Hz and shows as "1000
// Hz", while 1000 itself becomes "1.0 kHz".
INSTANTIATE_TEST_SUITE_P (
    Parameters, ValueToText,
    ::testing::Values (TextCase { ID::hpfFreq, 80.0f, "80 Hz" }, TextCase { ID::hpfFreq, 20.0f, "20 Hz" },
                       TextCase { ID::hpfFreq, 999.9f, "1000 Hz" }, TextCase { ID::lpfFreq, 1000.0f, "1.0 kHz" },
                       TextCase { ID::lpfFreq, 12000.0f, "12.0 kHz" }, TextCase { ID::lpfFreq, 20000.0f, "20.0 kHz" },
                       TextCase { ID::hpfCurve, 0.25f, "0.25" }, TextCase { ID::hpfCurve, 0.5f, "0.50" },
                       TextCase { ID::resonance, 1.0f, "1.00" }, TextCase { ID::lpfCurve, 0.0f, "0.00" },
                       TextCase { ID::hpfSlope, 4.0f, "72 dB/oct" }, TextCase { ID::lpfSlope, 6.0f, "Brickwall" }),
    textCaseName);

class TextToValue : public ProcessorFixture, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P (TextToValue, ReadsTheValue)
{
    const auto& c         = GetParam();
    const auto normalised = tree().getParameter (c.id)->getValueForText (c.text);
    // The tolerance is half of the 0.1 Hz step of the frequencies.
    EXPECT_NEAR (tree().getParameterRange (c.id).convertFrom0to1 (normalised), c.value, 0.05f);
}

// Covers the k suffix in several spellings, and text outside the range: "none" ends at the lowest
// frequency, 20 Hz, and "7" for a curve is held at its top, 1.
INSTANTIATE_TEST_SUITE_P (
    Parameters, TextToValue,
    ::testing::Values (TextCase { ID::hpfFreq, 2500.0f, "2.5k" }, TextCase { ID::hpfFreq, 2500.0f, "2.5 kHz" },
                       TextCase { ID::lpfFreq, 2500.0f, "2.5 KHZ" }, TextCase { ID::hpfFreq, 350.0f, "350" },
                       TextCase { ID::hpfFreq, 350.0f, "350 Hz" }, TextCase { ID::hpfFreq, 20.0f, "none" },
                       TextCase { ID::resonance, 0.5f, "0.5" }, TextCase { ID::hpfCurve, 1.0f, "7" }),
    textCaseName);
} // namespace
