#include "core/ParameterIDs.h"
#include "support/ProcessorFixture.h"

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

TEST_F (ParameterSetTest, HostSeesTheTwelveParametersInOrderWithTheirNamesRangesAndDefaults)
{
    const ParameterRow table[] = {
        { ID::hpfEnabled, "HPF Enable", 0, 1, 1, 0 },         { ID::hpfFreq, "HPF Frequency", 20, 20000, 0.1f, 80 },
        { ID::hpfSlope, "HPF Slope", 0, 6, 1, 1 },            { ID::hpfCurve, "HPF Curve", 0, 1, 0.01f, 0 },
        { ID::lpfEnabled, "LPF Enable", 0, 1, 1, 0 },         { ID::lpfFreq, "LPF Frequency", 20, 20000, 0.1f, 12000 },
        { ID::lpfSlope, "LPF Slope", 0, 6, 1, 1 },            { ID::lpfCurve, "LPF Curve", 0, 1, 0.01f, 0 },
        { ID::resonance, "Resonance", 0, 1, 0.01f, 0 },       { ID::bypass, "Bypass", 0, 1, 1, 0 },
        { ID::oversampling2x, "2x Oversampling", 0, 1, 1, 0 }, { ID::levelMatch, "Level Match", 0, 1, 1, 0 },
    };

    const auto& hostParameters = processor->getParameters();
    ASSERT_EQ (hostParameters.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& row = table[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (64), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ (getPlain (row.id), row.defaultValue) << row.id;
    }
}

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

TEST_F (ParameterSetTest, ValueToText)
{
    const TextCase cases[] = {
        { ID::hpfFreq, 80.0f, "80 Hz" },      { ID::hpfFreq, 20.0f, "20 Hz" },       { ID::hpfFreq, 999.9f, "1000 Hz" },
        { ID::lpfFreq, 1000.0f, "1.0 kHz" },  { ID::lpfFreq, 12000.0f, "12.0 kHz" }, { ID::lpfFreq, 20000.0f, "20.0 kHz" },
        { ID::hpfCurve, 0.25f, "0.25" },      { ID::hpfCurve, 0.5f, "0.50" },        { ID::resonance, 1.0f, "1.00" },
        { ID::lpfCurve, 0.0f, "0.00" },       { ID::hpfSlope, 4.0f, "72 dB/oct" },   { ID::lpfSlope, 6.0f, "Brickwall" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = tree().getParameter (c.id);
        EXPECT_EQ (parameter->getText (tree().getParameterRange (c.id).convertTo0to1 (c.value), 0), c.text)
            << c.id << " " << c.value;
    }
}

TEST_F (ParameterSetTest, TextToValue)
{
    const TextCase cases[] = {
        { ID::hpfFreq, 2500.0f, "2.5k" }, { ID::hpfFreq, 2500.0f, "2.5 kHz" }, { ID::lpfFreq, 2500.0f, "2.5 KHZ" },
        { ID::hpfFreq, 350.0f, "350" },   { ID::hpfFreq, 350.0f, "350 Hz" },   { ID::hpfFreq, 20.0f, "none" },
        { ID::resonance, 0.5f, "0.5" },   { ID::hpfCurve, 1.0f, "7" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = tree().getParameter (c.id);
        const auto normalised = parameter->getValueForText (c.text);
        EXPECT_NEAR (tree().getParameterRange (c.id).convertFrom0to1 (normalised), c.value, 0.05f) << c.text;
    }
}
} // namespace
