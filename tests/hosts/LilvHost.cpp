/*
 * Loads LV2 bundles into a lilv world, reads what they declare, and runs plug-in instances
 * offline. The host hands out integer ids for URIs, and its features and every instance's events
 * share that one table, so ids mean the same on both sides. Each instance connects its ports to
 * buffers it owns. Parameter changes wait in a queue until the next run, which writes them as
 * patch:Set events, processes the audio and then collects the values the plug-in sent back. A
 * change or a restored state therefore shows up in the reported values only after a run.
 */
#include "LilvHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolvane::HostTesting
{
namespace
{
// Size of each atom port's buffer, for input and output alike; the forge and the output capacity
// are both given this number, so it must match what the constructor allocates.
constexpr size_t atomBufferBytes = 64 * 1024;

/** Frees a lilv node when it goes out of scope. */
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};

using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** Frees a lilv node collection when it goes out of scope. */
struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};

using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;
} // namespace

//==============================================================================
LilvHost::LilvHost (double newSampleRate, int newMaxBlockLength)
    : sampleRate (newSampleRate),
      maxBlockLength (newMaxBlockLength),
      sampleRateOption ((float) newSampleRate),
      maxBlockLengthOption (newMaxBlockLength),
      world (lilv_world_new())
{
    // Ids are given in call order: Int gets 1, Float 2, and the four option keys below 3 to 6.
    const auto intType   = map (LV2_ATOM__Int);
    const auto floatType = map (LV2_ATOM__Float);
    const auto option    = [] (LV2_URID key, LV2_URID type, const void* value, uint32_t size)
    { return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, key, size, type, value }; };

    // Each entry points at a member of this host rather than holding a copy, so the host must
    // outlive the instances and cannot be copied. The nominal length reuses the maximum, and the
    // zeroed last entry ends the array for plug-ins that walk it.
    options = { option (map (LV2_BUF_SIZE__minBlockLength), intType, &minBlockLengthOption, sizeof (int32_t)),
                option (map (LV2_BUF_SIZE__maxBlockLength), intType, &maxBlockLengthOption, sizeof (int32_t)),
                option (map (LV2_BUF_SIZE__nominalBlockLength), intType, &maxBlockLengthOption, sizeof (int32_t)),
                option (map (LV2_PARAMETERS__sampleRate), floatType, &sampleRateOption, sizeof (float)),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    optionsFeature            = { LV2_OPTIONS__options, options.data() };
    boundedBlockLengthFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The closing nullptr ends the list for lilv and the plug-in; getMissingFeatures relies on it
    // being the last element.
    featureList               = { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockLengthFeature, nullptr };
}

LilvHost::~LilvHost()
{
    // Plug-in pointers from findPlugin belong to the world and die here, so instances must be
    // destroyed before their host.
    lilv_world_free (world);
}

void LilvHost::loadBundle (const std::string& directory)
{
    // LV2 bundle URIs must end in a slash, or the files named inside resolve against the parent
    // directory: "/x/a.lv2" becomes "/x/a.lv2/". Testing for empty first keeps back() off an empty
    // string.
    auto path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';

    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    if (Node bundle { lilv_new_file_uri (world, nullptr, path.c_str()) }; bundle != nullptr)
        lilv_world_load_bundle (world, bundle.get());
}

void LilvHost::loadInstalled()
{
    lilv_world_load_all (world);
}

const LilvPlugin* LilvHost::findPlugin (const std::string& uri) const
{
    // The node only serves the lookup and is freed on return; the plug-in found stays owned by the
    // world.
    Node node { lilv_new_uri (world, uri.c_str()) };
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.get());
}

std::string LilvHost::getString (const LilvNode* subject, const char* predicate) const
{
    // Looks up the one object of subject and predicate. The text is copied into the result before
    // the node holding it is freed, and a missing value gives an empty string.
    Node predicateNode { lilv_new_uri (world, predicate) };
    Node value { lilv_world_get (world, subject, predicateNode.get(), nullptr) };
    return value != nullptr ? lilv_node_as_string (value.get()) : std::string();
}

float LilvHost::getFloat (const LilvNode* subject, const char* predicate, float fallback) const
{
    // Turtle data may write a bound as 20.0 or as 20, which lilv reports as different node types,
    // so both are accepted. A missing value or one of another type gives the fallback.
    Node predicateNode { lilv_new_uri (world, predicate) };
    Node value { lilv_world_get (world, subject, predicateNode.get(), nullptr) };
    return value != nullptr && lilv_node_is_float (value.get()) ? lilv_node_as_float (value.get())
           : value != nullptr && lilv_node_is_int (value.get()) ? (float) lilv_node_as_int (value.get())
                                                                : fallback;
}

std::vector<Lv2Parameter> LilvHost::getWritableParameters (const LilvPlugin* plugin) const
{
    // Pulls in the files the plug-in's description refers to, since the parameters may be
    // described there and the queries below see only loaded data.
    lilv_world_load_resource (world, lilv_plugin_get_uri (plugin));

    Node writable { lilv_new_uri (world, LV2_PATCH__writable) };
    Node label { lilv_new_uri (world, LILV_NS_RDFS "label") };
    Node value { lilv_new_uri (world, LILV_NS_RDF "value") };
    Node scalePoint { lilv_new_uri (world, LV2_CORE__scalePoint) };
    Nodes uris { lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr) };

    std::vector<Lv2Parameter> parameters;
    LILV_FOREACH (nodes, i, uris.get())
    {
        const auto* uri = lilv_nodes_get (uris.get(), i);
        Lv2Parameter parameter;
        parameter.uri          = lilv_node_as_uri (uri);
        parameter.label        = getString (uri, LILV_NS_RDFS "label");
        // A parameter that leaves out its default or range gets 0 with a range of 0 to 1, as in
        // Lv2Parameter itself.
        parameter.defaultValue = getFloat (uri, LV2_CORE__default, 0.0f);
        parameter.minimum      = getFloat (uri, LV2_CORE__minimum, 0.0f);
        parameter.maximum      = getFloat (uri, LV2_CORE__maximum, 1.0f);

        Nodes points { lilv_world_find_nodes (world, uri, scalePoint.get(), nullptr) };
        LILV_FOREACH (nodes, p, points.get())
        {
            const auto* point = lilv_nodes_get (points.get(), p);
            parameter.scalePoints.emplace_back (getString (point, LILV_NS_RDFS "label"),
                                                getFloat (point, LILV_NS_RDF "value", NAN));
        }

        // RDF data has no order of its own, so the points are sorted by value; callers can then
        // match them by position with a list of choices.
        std::sort (parameter.scalePoints.begin(), parameter.scalePoints.end(),
                   [] (const auto& a, const auto& b) { return a.second < b.second; });
        parameters.push_back (std::move (parameter));
    }

    return parameters;
}

std::vector<Lv2Preset> LilvHost::getPresets (const LilvPlugin* plugin) const
{
    Node presetClass { lilv_new_uri (world, LV2_PRESETS__Preset) };
    Nodes related { lilv_plugin_get_related (plugin, presetClass.get()) };

    std::vector<Lv2Preset> presets;
    LILV_FOREACH (nodes, i, related.get())
    {
        const auto* preset = lilv_nodes_get (related.get(), i);
        // A preset's label may sit in a file of its own, so the preset is loaded before its label
        // is read.
        lilv_world_load_resource (world, preset);
        presets.push_back ({ lilv_node_as_uri (preset), getString (preset, LILV_NS_RDFS "label") });
    }

    return presets;
}

std::vector<std::string> LilvHost::getMissingFeatures (const LilvPlugin* plugin) const
{
    Nodes required { lilv_plugin_get_required_features (plugin) };

    std::vector<std::string> missing;
    LILV_FOREACH (nodes, i, required.get())
    {
        const std::string uri = lilv_node_as_uri (lilv_nodes_get (required.get(), i));
        // Stops one short of the end to leave out the closing nullptr, which the comparison would
        // otherwise dereference.
        const auto offered    = std::any_of (featureList.begin(), featureList.end() - 1,
                                             [&] (const LV2_Feature* feature) { return uri == feature->URI; });
        if (! offered)
            missing.push_back (uri);
    }

    return missing;
}

LV2_URID LilvHost::map (const std::string& uri)
{
    // The same URI must give the same id for the host's whole life, because plug-ins keep ids and
    // compare them as numbers.
    if (const auto found = uridsByUri.find (uri); found != uridsByUri.end())
        return found->second;

    // The id is the index the URI is about to take. Slot 0 is filled from the start, as LV2
    // reserves 0 for "no id", so the first URI mapped gets 1.
    const auto urid = (LV2_URID) urisByUrid.size();
    urisByUrid.push_back (uri);
    uridsByUri.emplace (uri, urid);
    return urid;
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    // Gives an empty string for an id that was never handed out.
    return urid < urisByUrid.size() ? urisByUrid[urid] : std::string();
}

LV2_URID LilvHost::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    // The handle is the host itself, set where mapFeatureData is declared.
    return static_cast<LilvHost*> (handle)->map (uri);
}

const char* LilvHost::unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<LilvHost*> (handle)->urisByUrid;
    // Unlike unmap, this answers a plug-in's call, where nullptr is the LV2 reply for 0 and for
    // unknown ids.
    return urid != 0 && urid < uris.size() ? uris[urid].c_str() : nullptr;
}

//==============================================================================
struct LilvPluginInstance::EventCoding
{
    // The ids and the forge that writeInputEvents and readOutputEvents need in every run.
    explicit EventCoding (LilvHost& host)
        : sequence (host.map (LV2_ATOM__Sequence)),
          chunk (host.map (LV2_ATOM__Chunk)),
          object (host.map (LV2_ATOM__Object)),
          floatType (host.map (LV2_ATOM__Float)),
          patchSet (host.map (LV2_PATCH__Set)),
          property (host.map (LV2_PATCH__property)),
          value (host.map (LV2_PATCH__value))
    {
        // The forge looks up its own atom types through the host's map here, so writing events
        // later needs no more lookups.
        lv2_atom_forge_init (&forge, host.getMap());
    }

    LV2_URID sequence, chunk, object, floatType, patchSet, property, value;
    LV2_Atom_Forge forge {};
};

LilvPluginInstance::LilvPluginInstance (LilvHost& owner, const LilvPlugin* pluginToRun)
    : host (owner),
      plugin (pluginToRun)
{
    events = std::make_unique<EventCoding> (host);

    auto* world = host.getWorld();
    Node audioClass { lilv_new_uri (world, LV2_CORE__AudioPort) };
    Node cvClass { lilv_new_uri (world, LV2_CORE__CVPort) };
    Node controlClass { lilv_new_uri (world, LV2_CORE__ControlPort) };
    Node atomClass { lilv_new_uri (world, LV2_ATOM__AtomPort) };
    Node inputClass { lilv_new_uri (world, LV2_CORE__InputPort) };

    instance = lilv_plugin_instantiate (plugin, host.getSampleRate(), host.getFeatures());
    // Leaves the instance null with no ports connected, which isValid() reports; nothing else but
    // destruction is valid then.
    if (instance == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // lilv fills in NaN for a port without a default; control ports below turn that into 0.
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    audioBuffers.reserve (numPorts);
    atomBuffers.reserve (numPorts);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port   = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()) || lilv_port_is_a (plugin, port, cvClass.get()))
        {
            // One full block per port, which is why run() must not be given more samples than the
            // host's maximum. CV ports get a buffer too but stay out of the audio channel lists.
            auto& buffer = audioBuffers.emplace_back ((size_t) host.getMaxBlockLength(), 0.0f);
            lilv_instance_connect_port (instance, index, buffer.data());

            if (lilv_port_is_a (plugin, port, audioClass.get()))
                (isInput ? audioInputs : audioOutputs).push_back (buffer.data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            // The plug-in keeps the address of this value, and a std::map never moves its entries,
            // so adding further ports leaves it valid. Output ports such as a latency port are
            // stored the same way, which lets getControl read them after a run.
            auto& control = controls[symbol] = { index, std::isnan (defaults[index]) ? 0.0f : defaults[index] };
            lilv_instance_connect_port (instance, index, &control.value);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            // Elements of 64 bits give the 8-byte alignment atoms need: 65536 / 8 = 8192 elements.
            auto& buffer   = atomBuffers.emplace_back (atomBufferBytes / sizeof (uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            lilv_instance_connect_port (instance, index, sequence);
            (isInput ? atomInputs : atomOutputs).push_back (sequence);
        }
        else
        {
            // A port of any other type has no buffer here and is connected to nullptr.
            lilv_instance_connect_port (instance, index, nullptr);
        }
    }

    lilv_instance_activate (instance);
}

LilvPluginInstance::~LilvPluginInstance()
{
    if (instance == nullptr)
        return;

    // LV2 wants every activate matched by a deactivate before the instance is freed.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

bool LilvPluginInstance::setControl (const std::string& symbol, float value)
{
    const auto found = controls.find (symbol);
    if (found == controls.end())
        return false;

    // Writes straight to the connected memory, so the plug-in sees the value at its next run.
    found->second.value = value;
    return true;
}

float LilvPluginInstance::getControl (const std::string& symbol) const
{
    const auto found = controls.find (symbol);
    return found != controls.end() ? found->second.value : std::numeric_limits<float>::quiet_NaN();
}

void LilvPluginInstance::setProperty (const std::string& propertyUri, float value)
{
    // Nothing is merged: a property set twice before a run is sent twice, in the order of the
    // calls.
    pendingProperties.emplace_back (host.map (propertyUri), value);
}

float LilvPluginInstance::getReportedProperty (const std::string& propertyUri) const
{
    // Mapping can add a URI to the table, hence the const_cast. A property the plug-in never
    // reported gives NaN, so callers can tell it from a reported 0.
    const auto found = reportedProperties.find (const_cast<LilvHost&> (host).map (propertyUri));
    return found != reportedProperties.end() ? found->second : std::numeric_limits<float>::quiet_NaN();
}

bool LilvPluginInstance::applyPreset (const std::string& presetUri)
{
    Node preset { lilv_new_uri (host.getWorld(), presetUri.c_str()) };
    // The preset's state must be in the world before lilv can build it, so this works without a
    // call to getPresets first.
    lilv_world_load_resource (host.getWorld(), preset.get());

    auto* state = lilv_state_new_from_world (host.getWorld(), host.getMap(), preset.get());
    if (state == nullptr)
        return false;

    restoreState (state);
    lilv_state_free (state);
    return true;
}

std::unique_ptr<LilvState, void (*) (LilvState*)> LilvPluginInstance::saveState()
{
    // lilv gathers control values through getPortValue and the rest from the plug-in's own state
    // interface. No directories are passed, so no place is set for state files.
    auto* state = lilv_state_new_from_instance (plugin, instance, host.getMap(), nullptr, nullptr, nullptr, nullptr,
                                                getPortValue, this, 0, host.getFeatures());
    // The result carries its own deleter, so the caller owns the state and need not free it.
    return { state, lilv_state_free };
}

void LilvPluginInstance::restoreState (const LilvState* state)
{
    // The mirror of saveState: port values come back through setPortValue, everything else goes to
    // the plug-in directly.
    lilv_state_restore (state, instance, setPortValue, this, 0, host.getFeatures());
}

void LilvPluginInstance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
{
    // Control values are floats, so any other size is skipped, as is a symbol this plug-in has no
    // port for.
    if (size == sizeof (float))
        static_cast<LilvPluginInstance*> (self)->setControl (symbol, *static_cast<const float*> (value));
}

const void* LilvPluginInstance::getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    // The pointer returned leads to the live port value. An unknown symbol gives nullptr with size
    // and type 0.
    auto& owner       = *static_cast<LilvPluginInstance*> (self);
    const auto found  = owner.controls.find (symbol);
    const auto* input = found != owner.controls.end() ? &found->second : nullptr;
    *size             = input != nullptr ? sizeof (float) : 0;
    *type             = input != nullptr ? owner.host.map (LV2_ATOM__Float) : 0;
    return input != nullptr ? &input->value : nullptr;
}

void LilvPluginInstance::writeInputEvents()
{
    auto& forge       = events->forge;
    const auto& urids = *events;

    for (auto* sequence : atomInputs)
    {
        // The forge starts afresh at the front of each buffer, overwriting the last run's events.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence), atomBufferBytes);
        LV2_Atom_Forge_Frame sequenceFrame;
        // Unit 0 means that event times count audio frames.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        for (const auto& [urid, propertyValue] : pendingProperties)
        {
            LV2_Atom_Forge_Frame objectFrame;
            // Every event is stamped frame 0, so changes take effect from the start of the block.
            // One event takes 72 bytes and the sequence header 16, so a buffer holds (65536 - 16)
            // / 72 = 910 of them.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, urids.patchSet);
            lv2_atom_forge_key (&forge, urids.property);
            lv2_atom_forge_urid (&forge, urid);
            lv2_atom_forge_key (&forge, urids.value);
            lv2_atom_forge_float (&forge, propertyValue);
            lv2_atom_forge_pop (&forge, &objectFrame);
        }

        lv2_atom_forge_pop (&forge, &sequenceFrame);
        sequence->atom.type = urids.sequence;
    }

    // Cleared only after the loop, so that every atom input gets the same events; without an atom
    // input they are dropped.
    pendingProperties.clear();

    // Output sequences are handed over empty, their size telling the plug-in how much room there is.
    for (auto* sequence : atomOutputs)
    {
        sequence->atom.type = urids.chunk;
        // The size leaves out the 8-byte atom header: 65536 - 8 = 65528. It has to be set before
        // every run, because the plug-in overwrites it with the size of what it wrote.
        sequence->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
    }
}

void LilvPluginInstance::readOutputEvents()
{
    const auto& urids = *events;

    for (auto* sequence : atomOutputs)
    {
        // Still marked as a chunk: the plug-in wrote no sequence, and the bytes behind the header
        // are not events of this run.
        if (sequence->atom.type != urids.sequence)
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            // Other events may share the port; only patch:Set objects carry parameter values.
            if (event->body.type != urids.object || object->body.otype != urids.patchSet)
                continue;

            const LV2_Atom* propertyAtom = nullptr;
            const LV2_Atom* valueAtom    = nullptr;
            // Fills in the atoms for the keys it finds and leaves the others null; the 0 ends the
            // list of keys.
            lv2_atom_object_get (object, urids.property, &propertyAtom, urids.value, &valueAtom, 0);

            // Later events replace earlier ones, and values stay from run to run, so the map holds
            // the last one reported for each property.
            if (propertyAtom != nullptr && valueAtom != nullptr && valueAtom->type == urids.floatType)
                reportedProperties[reinterpret_cast<const LV2_Atom_URID*> (propertyAtom)->body] =
                    reinterpret_cast<const LV2_Atom_Float*> (valueAtom)->body;
        }
    }
}

void LilvPluginInstance::run (int numSamples)
{
    // Inputs are filled and outputs emptied first, since the plug-in reads and writes both during
    // the run; reports are read before the next run resets them. Needs a valid instance.
    writeInputEvents();
    lilv_instance_run (instance, (uint32_t) numSamples);
    readOutputEvents();
}
} // namespace Tolvane::HostTesting
