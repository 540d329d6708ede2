/*
 * Loads the built LV2 bundle into a lilv host and checks its metadata, presets, state and sound as
 * a host sees them. gtest builds a new fixture for each test, so the host and the instance are
 * fresh and no value carries over. Values go in through setProperty, applyPreset or restoreState
 * and come back as reported properties, with a block run in between to carry them. The expected
 * values, the block size and the probe are shared with the VST3 tests through HostExpectations.h.
 */
#include "HostExpectations.h"
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using namespace Tolvane::HostTesting;

// Joins the plug-in's URI and the parameter id with a colon, so "hpf_freq" becomes the plug-in's
// URI followed by ":hpf_freq". The same string serves as a property key for the instance and as a
// subject in the world's RDF data.
std::string uriOf (const char* parameterId)
{
    return std::string (PELMARA_LV2_URI) + ":" + parameterId;
}

/** The built LV2 bundle, loaded by a lilv host that offers what the plug-in requires. */
class Lv2Host : public ::testing::Test
{
protected:
    // A failed ASSERT here returns at once and gtest then skips the test body, so the tests can
    // use plugin and instance without checking them again.
    void SetUp() override
    {
        const auto bundle = bundleFromEnvironment ("PELMARA_LV2_BUNDLE", PELMARA_LV2_BUNDLE);
        host.loadBundle (bundle);
        plugin = host.findPlugin (PELMARA_LV2_URI);
        ASSERT_NE (plugin, nullptr) << PELMARA_LV2_URI << " not found in " << bundle;
        // Checked before instantiating, so that an unsupported requirement fails here and not as
        // an instance that is merely invalid.
        ASSERT_TRUE (host.getMissingFeatures (plugin).empty());

        instance = std::make_unique<LilvPluginInstance> (host, plugin);
        ASSERT_TRUE (instance->isValid());
        // The helpers below index channels 0 and 1 directly, and the accessors do no bounds check,
        // so both counts have to be settled first.
        ASSERT_EQ (instance->getNumAudioInputs(), 2);
        ASSERT_EQ (instance->getNumAudioOutputs(), 2);
    }

    /** The value the plug-in last reported for a parameter; one it never reported is still at its default. */
    static float reportedValue (const LilvPluginInstance& plugInstance, const ExpectedParameter& parameter)
    {
        // NaN stands for a parameter that was never reported. It compares unequal even to itself,
        // hence isnan and not a comparison.
        const auto reported = plugInstance.getReportedProperty (uriOf (parameter.id));
        return std::isnan (reported) ? parameter.defaultValue : reported;
    }

    // Runs one block of zeros. Most tests need it for its events and not its sound: queued
    // properties are delivered at the start of the run, and the plug-in's reports become readable
    // after it.
    void runSilence (LilvPluginInstance& plugInstance)
    {
        for (int channel = 0; channel < 2; ++channel)
            std::fill_n (plugInstance.getAudioInput (channel), blockSize, 0.0f);

        plugInstance.run (blockSize);
    }

    // Returns the URI of the first preset with this label. When there is none, it records a
    // failure and returns an empty string.
    std::string presetUri (const std::string& label) const
    {
        for (const auto& preset : host.getPresets (plugin))
            if (preset.label == label)
                return preset.uri;

        // ADD_FAILURE lets the function go on to its return; an ASSERT could not be used here,
        // because it needs a function returning void.
        ADD_FAILURE() << "no preset " << label;
        return {};
    }

    // Plays the probe sine and returns the gain over both channels. The first settleBlocks blocks
    // are run but not measured, so that the filter's start-up does not colour the result.
    double measureProbeGainDb()
    {
        ProbeSine sine;
        GainMeter meter;

        for (int block = 0; block < settleBlocks + measureBlocks; ++block)
        {
            // One call to next() feeds both channels, so the sine advances once per frame and the
            // channels stay identical.
            for (int i = 0; i < blockSize; ++i)
                instance->getAudioInput (0)[i] = instance->getAudioInput (1)[i] = sine.next();

            instance->run (blockSize);

            // The first block counted has index settleBlocks, which leaves exactly measureBlocks
            // blocks. The inputs can still be read after the run because every port has a buffer
            // of its own.
            if (block >= settleBlocks)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        meter.add (instance->getAudioInput (channel)[i], instance->getAudioOutput (channel)[i]);
        }

        return meter.gainDb();
    }

    // Declared before the instance and therefore destroyed after it: the instance keeps a
    // reference to the host, and the plug-in pointer belongs to the host's world.
    LilvHost host { sampleRate, blockSize };
    const LilvPlugin* plugin = nullptr;
    std::unique_ptr<LilvPluginInstance> instance;
};

TEST_F (Lv2Host, NamesThePluginAndReportsNoLatency)
{
    // lilv hands the name over as a new node, which the caller has to free.
    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "PELMARA");
    lilv_node_free (name);

    // Latency is read from a control port that the plug-in writes while running, so a block has to
    // pass first. A missing port would read as NaN and fail the comparison too.
    runSilence (*instance);
    EXPECT_EQ (instance->getControl ("latency"), 0.0f);
}

TEST_F (Lv2Host, DeclaresTheParameterSetWithLabelsDefaultsAndRanges)
{
    const auto declared = host.getWritableParameters (plugin);
    // With equal counts, finding each expected id below also shows that the plug-in declares
    // nothing beyond them.
    ASSERT_EQ (declared.size(), expectedParameters.size());

    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.id);
        // Matched by URI, so the order in which lilv lists the parameters does not matter.
        const auto found = std::find_if (declared.begin(), declared.end(),
                                         [&] (const Lv2Parameter& p) { return p.uri == uriOf (expected.id); });
        ASSERT_NE (found, declared.end());

        EXPECT_EQ (found->label, expected.name);
        EXPECT_FLOAT_EQ (found->defaultValue, expected.defaultValue);
        EXPECT_FLOAT_EQ (found->minimum, expected.minimum);
        EXPECT_FLOAT_EQ (found->maximum, expected.maximum);
    }
}

TEST_F (Lv2Host, ScalePointsSelectTheChoiceTheyName)
{
    // A host that offers a list sends the point's value: it has to select the choice the label names.
    const auto declared = host.getWritableParameters (plugin);
    const auto pointsOf = [&] (const char* id)
    {
        return std::find_if (declared.begin(), declared.end(),
                             [&] (const Lv2Parameter& p) { return p.uri == uriOf (id); })
            ->scalePoints;
    };

    for (const auto* id : { "hpf_slope", "lpf_slope" })
    {
        const auto points = pointsOf (id);
        ASSERT_EQ (points.size(), slopeNames.size()) << id;

        // The order counts here: point i must carry the i-th slope name and the value i, so 0
        // selects the first slope and 5 the sixth.
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ (points[i].first, slopeNames[i]) << id;
            EXPECT_FLOAT_EQ (points[i].second, (float) i) << id << " " << slopeNames[i];
        }
    }

    const auto switchPoints = pointsOf ("bypass");
    // Asserted before indexing, since a list with fewer points would be read past its end.
    ASSERT_EQ (switchPoints.size(), 2u);
    EXPECT_EQ (switchPoints[0], std::make_pair (std::string ("Off"), 0.0f));
    EXPECT_EQ (switchPoints[1], std::make_pair (std::string ("On"), 1.0f));
}

TEST_F (Lv2Host, ShipsThePresetsAndApplyingOneLoadsItsValues)
{
    const auto presets = host.getPresets (plugin);
    std::vector<std::string> labels;
    for (const auto& preset : presets)
        labels.push_back (preset.label);

    // Presets are listed by URI, while presetNames follows the program order, so both sides are
    // sorted before the comparison. A missing, extra or doubled label still fails.
    std::vector<std::string> expected (presetNames.begin(), presetNames.end());
    std::sort (labels.begin(), labels.end());
    std::sort (expected.begin(), expected.end());
    ASSERT_EQ (labels, expected);

    const auto telephone = std::find_if (presets.begin(), presets.end(),
                                         [] (const Lv2Preset& p) { return p.label == "Telephone Bandpass"; });
    ASSERT_TRUE (instance->applyPreset (telephone->uri));
    runSilence (*instance);

    EXPECT_FLOAT_EQ (instance->getReportedProperty (uriOf ("hpf_enabled")), 1.0f);
    EXPECT_FLOAT_EQ (instance->getReportedProperty (uriOf ("hpf_freq")), 450.0f);
    EXPECT_FLOAT_EQ (instance->getReportedProperty (uriOf ("lpf_freq")), 3200.0f);
    EXPECT_FLOAT_EQ (instance->getReportedProperty (uriOf ("resonance")), 0.25f);
}

/** Every parameter must have been reported, each with the value given (or its default when not given). */
void expectEveryValueReported (const LilvPluginInstance& plugInstance,
                               const std::vector<std::pair<std::string, float>>& values)
{
    for (const auto& parameter : expectedParameters)
    {
        // Looks for an override by id. With only "lpf_freq" given as 5000, that parameter must
        // read 5000 and the others their defaults.
        const auto given    = std::find_if (values.begin(), values.end(),
                                            [&] (const auto& value) { return value.first == parameter.id; });
        const auto expected = given != values.end() ? given->second : parameter.defaultValue;
        // Reads the raw report and not reportedValue(), which would let a parameter the plug-in
        // kept silent about pass as its default.
        EXPECT_FLOAT_EQ (plugInstance.getReportedProperty (uriOf (parameter.id)), expected) << parameter.id;
    }
}

TEST_F (Lv2Host, ReportsEveryValueAtTheFirstRun)
{
    runSilence (*instance);
    expectEveryValueReported (*instance, {});
}

TEST_F (Lv2Host, ReportsEveryValueAfterAPresetOrARestoredState)
{
    // Values a preset or a state leaves as they were must be reported too: the host may not know them yet.
    runSilence (*instance);
    // This only queues the value; the block after it has to run before saveState() for the state
    // to contain 5000.
    instance->setProperty (uriOf ("lpf_freq"), 5000.0f);
    runSilence (*instance);
    const auto state = instance->saveState();

    struct Moment
    {
        const char* name;
        // An ASSERT inside the callable leaves only the callable, so the loop carries on and the
        // comparison after it still runs.
        std::function<void()> apply;
        std::vector<std::pair<std::string, float>> values;
    };
    // The order gives the second case its weight: the state comes after the preset, so it has to
    // bring hpf_freq from 450 back to its default and lpf_freq from 3200 to 5000.
    const std::vector<Moment> moments {
        { "preset",
          [&] { ASSERT_TRUE (instance->applyPreset (presetUri ("Telephone Bandpass"))); },
          { { "hpf_enabled", 1.0f },
            { "hpf_freq", 450.0f },
            { "hpf_curve", 0.6f },
            { "lpf_enabled", 1.0f },
            { "lpf_freq", 3200.0f },
            { "lpf_curve", 0.6f },
            { "resonance", 0.25f } } },
        { "state", [&] { instance->restoreState (state.get()); }, { { "lpf_freq", 5000.0f } } },
    };

    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        // Cleared before the change, since values left from an earlier run would hide a parameter
        // that is not reported again.
        instance->forgetReportedProperties();
        moment.apply();
        runSilence (*instance);
        expectEveryValueReported (*instance, moment.values);
    }
}

TEST_F (Lv2Host, IsFiledAsAHighPassAndLowPassFilter)
{
    auto* world   = host.getWorld();
    auto* rdfType = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");

    for (const auto* kind : { "FilterPlugin", "HighpassPlugin", "LowpassPlugin" })
    {
        auto* type = lilv_new_uri (world, (std::string ("http://lv2plug.in/ns/lv2core#") + kind).c_str());
        // Asks whether the world holds the triple of plug-in, rdf:type and class. The plug-in's
        // URI node belongs to lilv and is not freed, unlike the nodes created here.
        EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), rdfType, type)) << kind;
        lilv_node_free (type);
    }

    lilv_node_free (rdfType);
}

TEST_F (Lv2Host, FrequenciesAloneAreInHertzOnALogarithmicScale)
{
    auto* world        = host.getWorld();
    auto* unit         = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
    auto* hz           = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#hz");
    auto* portProperty = lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#portProperty");
    auto* logarithmic  = lilv_new_uri (world, "http://lv2plug.in/ns/ext/port-props#logarithmic");

    for (const auto& parameter : expectedParameters)
    {
        const auto isFrequency = parameter.id == std::string ("hpf_freq") || parameter.id == std::string ("lpf_freq");
        auto* subject          = lilv_new_uri (world, uriOf (parameter.id).c_str());
        // Comparing with isFrequency tests both directions: hpf_freq must be in hertz, and
        // resonance must not be.
        EXPECT_EQ (lilv_world_ask (world, subject, unit, hz), isFrequency) << parameter.id;
        EXPECT_EQ (lilv_world_ask (world, subject, portProperty, logarithmic), isFrequency) << parameter.id;
        lilv_node_free (subject);
    }

    for (auto* node : { unit, hz, portProperty, logarithmic })
        lilv_node_free (node);
}

TEST_F (Lv2Host, EveryPresetCarriesTheValuesItsProgramSets)
{
    // A host that applies a preset's properties itself, without the plug-in's program, must get its sound.
    auto* world    = host.getWorld();
    auto* stateKey = lilv_new_uri (world, "http://lv2plug.in/ns/ext/state#state");

    for (const auto& preset : host.getPresets (plugin))
    {
        SCOPED_TRACE (preset.label);
        auto* presetNode = lilv_new_uri (world, preset.uri.c_str());
        // Loads the files that describe the preset, so that the query for its state can find the
        // data.
        lilv_world_load_resource (world, presetNode);
        auto* state = lilv_world_get (world, presetNode, stateKey, nullptr);
        ASSERT_NE (state, nullptr);

        ASSERT_TRUE (instance->applyPreset (preset.uri));
        // Drops the reports gathered so far, including those of the preset before, so that only
        // this run's reports are compared.
        instance->forgetReportedProperties();
        runSilence (*instance);

        for (const auto& parameter : expectedParameters)
        {
            auto* key   = lilv_new_uri (world, uriOf (parameter.id).c_str());
            auto* value = lilv_world_get (world, state, key, nullptr);
            ASSERT_NE (value, nullptr) << parameter.id;
            // lilv's nodes know no xsd:float (its state reader does): the literal is read as text.
            EXPECT_FLOAT_EQ (std::stof (lilv_node_as_string (value)), instance->getReportedProperty (uriOf (parameter.id)))
                << parameter.id;
            lilv_node_free (value);
            lilv_node_free (key);
        }

        lilv_node_free (state);
        lilv_node_free (presetNode);
    }

    lilv_node_free (stateKey);
}

TEST_F (Lv2Host, StateSavedByTheHostRestoresIntoASecondInstance)
{
    // Mixes switches, continuous values and a choice; hpf_slope 5 is a choice index, not a
    // steepness.
    const std::pair<const char*, float> changes[] = { { "hpf_enabled", 1.0f }, { "hpf_freq", 1000.0f },
                                                      { "hpf_slope", 5.0f },   { "lpf_curve", 0.35f },
                                                      { "resonance", 0.4f },   { "oversampling_2x", 1.0f },
                                                      { "levelMatch", 1.0f } };
    // The changes only queue up here and reach the plug-in together in the single block that
    // follows.
    for (const auto& [id, value] : changes)
        instance->setProperty (uriOf (id), value);
    runSilence (*instance);

    const auto state = instance->saveState();
    ASSERT_NE (state, nullptr);

    LilvPluginInstance second (host, plugin);
    ASSERT_TRUE (second.isValid());
    second.restoreState (state.get());
    runSilence (second);

    for (const auto& parameter : expectedParameters)
    {
        const auto changed = std::find_if (std::begin (changes), std::end (changes),
                                           [&] (const auto& change)
                                           { return change.first == std::string (parameter.id); });
        const auto sent    = changed != std::end (changes) ? changed->second : parameter.defaultValue;
        // Goes through reportedValue(), so an untouched parameter may stay silent, while a changed
        // one that is lost shows up as its default.
        EXPECT_FLOAT_EQ (reportedValue (second, parameter), sent) << parameter.id;
    }
}

TEST_F (Lv2Host, HighPassAttenuatesTheProbeAsItsMagnitudeFunctionPredicts)
{
    instance->setProperty (uriOf ("hpf_enabled"), 1.0f);
    instance->setProperty (uriOf ("hpf_freq"), probeCutoff);
    instance->setProperty (uriOf ("hpf_slope"), (float) probeSlopeIndex);

    // Makes sure the probe is strongly attenuated at all: an instance that ignored the settings
    // and passed the sine at 0 dB would be far outside the 0.1 dB tolerance.
    ASSERT_LT (predictedProbeGainDb(), -20.0);
    EXPECT_NEAR (measureProbeGainDb(), predictedProbeGainDb(), 0.1);
}
} // namespace
