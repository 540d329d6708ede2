#pragma once

#include "core/ParameterTable.h"
#include "core/PresetManager.h"

namespace Tolvane::FactoryPresets
{
namespace ID = ParameterIDs;

/** Up to one value per parameter, as a factory preset sets them. */
struct ValueList
{
    PresetValue values[ParameterIDs::numParameters] {};
    int size = 0;
};

/** The values of both lists; more values than there are parameters is a compile-time error. */
constexpr ValueList operator+ (ValueList first, const ValueList& second)
{
    for (int i = 0; i < second.size; ++i)
        first.values[first.size++] = second.values[i];

    return first;
}

constexpr ValueList set (const char* id, float plainValue)
{
    ValueList list;
    list.values[list.size++] = { id, plainValue };
    return list;
}

/** A filter switched on with its cutoff in Hz, its slope index and its curve. */
constexpr ValueList highPass (float hz, int slope, float curve)
{
    return set (ID::hpfEnabled, 1) + set (ID::hpfFreq, hz) + set (ID::hpfSlope, (float) slope)
           + set (ID::hpfCurve, curve);
}

constexpr ValueList lowPass (float hz, int slope, float curve)
{
    return set (ID::lpfEnabled, 1) + set (ID::lpfFreq, hz) + set (ID::lpfSlope, (float) slope)
           + set (ID::lpfCurve, curve);
}

struct Entry
{
    const char* name;
    ValueList values;
};

// Each names the filters it switches on and whatever else differs from the defaults. Loading one puts every
// parameter it does not name at its default (bypass and level match off), except those the parameter table
// keeps (oversampling). Values are plain: Hz, the slope index, 0 ... 1.
inline constexpr Entry list[] = {
    { "Default", {} },
    { "Clean Low Cut", highPass (80, 1, 0.2f) + set (ID::lpfFreq, 20000) + set (ID::resonance, 0.08f) },
    { "Gentle High Cut", set (ID::hpfFreq, 20) + lowPass (12000, 0, 0.15f) + set (ID::resonance, 0.05f) },
    { "Vocal Cleanup", highPass (100, 1, 0.15f) + lowPass (16000, 0, 0.1f) + set (ID::resonance, 0.12f) },
    { "Full Band Filter", highPass (250, 1, 0.4f) + lowPass (4500, 1, 0.35f) + set (ID::resonance, 0.3f) },
    { "Gentle Roll-Off", highPass (100, 0, 0) + lowPass (10000, 0, 0) + set (ID::resonance, 0.5f) },
    { "Warm Vintage Roll-Off", highPass (55, 0, 0.25f) + lowPass (8500, 1, 0.2f) + set (ID::resonance, 0.15f) },
    { "Steep Bus Framing", highPass (35, 2, 0) + lowPass (19000, 1, 0) },
    { "Punchy Bass Bump", highPass (60, 1, 0.3f) + set (ID::lpfFreq, 20000) + set (ID::resonance, 0.45f) },
    { "Acid Resonant Cut", set (ID::hpfFreq, 20) + lowPass (3200, 3, 0.5f) + set (ID::resonance, 0.75f) },
    { "Telephone Bandpass", highPass (450, 1, 0.6f) + lowPass (3200, 1, 0.6f) + set (ID::resonance, 0.25f) },
    { "Dark Lo-Fi Radio", highPass (220, 2, 0.5f) + lowPass (2400, 2, 0.4f) + set (ID::resonance, 0.35f) },
};

/** True when every value names a parameter of the table that presets write, once, with a value in its range. */
constexpr bool namesOnlyPresetParameters (const Entry& entry)
{
    for (int i = 0; i < entry.values.size; ++i)
    {
        const auto& value = entry.values.values[i];
        const auto index  = ID::indexOf (value.id);
        if (index < 0 || ID::table[index].keptByPresets)
            return false;

        const auto& range = ID::table[index].range;
        if (value.value < range.min || value.value > range.max)
            return false;

        auto uses = 0;
        for (int j = 0; j < entry.values.size; ++j)
            uses += ID::indexOf (entry.values.values[j].id) == index ? 1 : 0;
        if (uses != 1)
            return false;
    }

    return true;
}

constexpr bool allNameOnlyPresetParameters()
{
    for (const auto& entry : list)
        if (! namesOnlyPresetParameters (entry))
            return false;

    return true;
}

static_assert (allNameOnlyPresetParameters(),
               "a factory preset names a parameter the table lacks or keeps, names one twice, or leaves its range");
} // namespace Tolvane::FactoryPresets
