#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tolvane::HostTesting
{
//==============================================================================
/** One parameter an LV2 plug-in declares as writable through patch:Set. */
struct Lv2Parameter
{
    std::string uri;
    std::string label;
    float defaultValue = 0.0f;
    float minimum      = 0.0f;
    float maximum      = 1.0f;
    std::vector<std::pair<std::string, float>> scalePoints;
};

/** One preset an LV2 plug-in ships. */
struct Lv2Preset
{
    std::string uri;
    std::string label;
};

//==============================================================================
/** A headless, offline LV2 host on lilv: the world, URID mapping and the features hosts offer. */
class LilvHost
{
public:
    /** Creates the world and the features (urid:map, options with block lengths, boundedBlockLength). */
    LilvHost (double sampleRate, int maxBlockLength);
    ~LilvHost();

    LilvHost (const LilvHost&)            = delete;
    LilvHost& operator= (const LilvHost&) = delete;

    /** Loads one bundle directory (with the LV2 vocabularies it refers to). */
    void loadBundle (const std::string& directory);

    /** Loads every bundle on the LV2 search path. */
    void loadInstalled();

    /** The plug-in with this URI, or nullptr. */
    const LilvPlugin* findPlugin (const std::string& uri) const;

    /** The plug-in's patch:writable parameters, with their ranges and scale points. */
    std::vector<Lv2Parameter> getWritableParameters (const LilvPlugin* plugin) const;

    /** The plug-in's presets, ordered by URI as lilv reports them. */
    std::vector<Lv2Preset> getPresets (const LilvPlugin* plugin) const;

    /** The URIs of the features the plug-in requires that this host does not offer. */
    std::vector<std::string> getMissingFeatures (const LilvPlugin* plugin) const;

    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;

    LilvWorld* getWorld() const noexcept { return world; }
    LV2_URID_Map* getMap() noexcept { return &mapFeatureData; }
    const LV2_Feature* const* getFeatures() const noexcept { return featureList.data(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockLength() const noexcept { return maxBlockLength; }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid);
    std::string getString (const LilvNode* subject, const char* predicate) const;
    float getFloat (const LilvNode* subject, const char* predicate, float fallback) const;

    double sampleRate;
    int maxBlockLength;
    float sampleRateOption;
    int32_t minBlockLengthOption = 1;
    int32_t maxBlockLengthOption;
    LilvWorld* world = nullptr;
    std::map<std::string, LV2_URID> uridsByUri;
    std::vector<std::string> urisByUrid { "" };
    LV2_URID_Map mapFeatureData { this, mapUri };
    LV2_URID_Unmap unmapFeatureData { this, unmapUri };
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    LV2_Feature optionsFeature;
    LV2_Feature boundedBlockLengthFeature;
    std::vector<const LV2_Feature*> featureList;
};

//==============================================================================
/** One instantiated, activated plug-in with every port connected to a buffer of its own. */
class LilvPluginInstance
{
public:
    /** Instantiates and activates; check isValid() before use. */
    LilvPluginInstance (LilvHost& host, const LilvPlugin* plugin);
    ~LilvPluginInstance();

    LilvPluginInstance (const LilvPluginInstance&)            = delete;
    LilvPluginInstance& operator= (const LilvPluginInstance&) = delete;

    bool isValid() const noexcept { return instance != nullptr; }

    int getNumAudioInputs() const noexcept { return (int) audioInputs.size(); }
    int getNumAudioOutputs() const noexcept { return (int) audioOutputs.size(); }
    float* getAudioInput (int channel) { return audioInputs[(size_t) channel]; }
    float* getAudioOutput (int channel) { return audioOutputs[(size_t) channel]; }

    /** Sets a control input port by its symbol; returns false when there is none. */
    bool setControl (const std::string& symbol, float value);

    /** The value of a control port by its symbol (NaN when there is none). */
    float getControl (const std::string& symbol) const;

    /** Queues a patch:Set of a float property, delivered at the start of the next run. */
    void setProperty (const std::string& propertyUri, float value);

    /** The last value the plug-in reported for a property through patch:Set on its output. */
    float getReportedProperty (const std::string& propertyUri) const;

    /** Forgets every value reported so far, so that the next run shows what the plug-in reports anew. */
    void forgetReportedProperties() { reportedProperties.clear(); }

    /** Restores a preset the world knows; returns false when lilv cannot load it. */
    bool applyPreset (const std::string& presetUri);

    /** Saves the plug-in's state as the host would, for restoring into another instance. */
    std::unique_ptr<LilvState, void (*) (LilvState*)> saveState();

    /** Restores a state saved by saveState (of any instance of the same plug-in). */
    void restoreState (const LilvState* state);

    /** Runs the plug-in over the audio buffers; numSamples must not exceed the host's maximum. */
    void run (int numSamples);

private:
    struct ControlPort
    {
        uint32_t index;
        float value;
    };

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    void writeInputEvents();
    void readOutputEvents();

    LilvHost& host;
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float*> audioInputs, audioOutputs;
    std::map<std::string, ControlPort> controls;
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;
    std::vector<std::pair<LV2_URID, float>> pendingProperties;
    std::map<LV2_URID, float> reportedProperties;

    // Mapped once: a host that maps URIs on every run would bill its own lookups to the plug-in it times.
    struct EventCoding;
    std::unique_ptr<EventCoding> events;
};
} // namespace Tolvane::HostTesting
