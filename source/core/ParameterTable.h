#pragma once

#include "core/ParameterText.h"
#include "dsp/FilterParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <type_traits>

namespace Tolvane::ParameterIDs
{
inline constexpr const char* hpfEnabled     = "hpf_enabled";
inline constexpr const char* hpfFreq        = "hpf_freq";
inline constexpr const char* hpfSlope       = "hpf_slope";
inline constexpr const char* hpfCurve       = "hpf_curve";
inline constexpr const char* lpfEnabled     = "lpf_enabled";
inline constexpr const char* lpfFreq        = "lpf_freq";
inline constexpr const char* lpfSlope       = "lpf_slope";
inline constexpr const char* lpfCurve       = "lpf_curve";
inline constexpr const char* resonance      = "resonance";
inline constexpr const char* bypass         = "bypass";
inline constexpr const char* oversampling2x = "oversampling_2x";
inline constexpr const char* levelMatch     = "levelMatch";
inline constexpr const char* hpfPlacement   = "hpf_placement";
inline constexpr const char* lpfPlacement   = "lpf_placement";
inline constexpr const char* saturation     = "saturation";
inline constexpr const char* phaseMode      = "phase_mode";

//==============================================================================
/** What a parameter is: the host class it becomes and how its raw value is read. */
enum class Kind
{
    toggle, // off / on; on when the raw value is above 0.5
    choice, // an index into its choice list; the raw value plus 0.5, truncated
    number  // a plain value in its range
};

/** A plain range, as the framework's normalisable range takes it. */
struct Range
{
    float min, max, step, skew;
};

/** The texts of a choice parameter, index 0 first. */
struct ChoiceList
{
    const char* const* names = nullptr;
    int size                 = 0;
};

template <std::size_t size>
constexpr ChoiceList choiceList (const char* const (&names)[size])
{
    return { names, (int) size };
}

using ValueToText   = juce::String (*) (float value, int maximumLength);
using TextToValue   = float (*) (const juce::String& text);
using SnapshotPlace = void (*) (FilterParams& snapshot, float rawValue) noexcept;

/** Writes a raw value into one field of the snapshot, read as the field's type asks: a bool is on above 0.5,
    an enum is the value plus 0.5 truncated, a float is the value itself. */
template <auto field>
void writeToSnapshot (FilterParams& snapshot, float rawValue) noexcept
{
    using Field = std::remove_reference_t<decltype (snapshot.*field)>;

    if constexpr (std::is_same_v<Field, bool>)
        snapshot.*field = rawValue > 0.5f;
    else if constexpr (std::is_enum_v<Field>)
        snapshot.*field = static_cast<Field> ((int) (rawValue + 0.5f));
    else
        snapshot.*field = rawValue;
}

/** The place of a parameter in the snapshot: the `FilterParams` field it fills. */
template <auto field>
inline constexpr SnapshotPlace placeIn = &writeToSnapshot<field>;

/** One row of the parameter table. */
struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    Range range;
    float defaultValue; // plain: 0 / 1 for a switch, the index for a choice
    ChoiceList choices;
    ValueToText valueToText     = nullptr; // numbers only: switches and choices show the framework's texts
    TextToValue textToValue     = nullptr;
    SnapshotPlace snapshotPlace = nullptr; // null: the parameter is read on its own, not through the snapshot
    bool keptByPresets          = false;   // true: loading a preset leaves it as it is
};

constexpr Parameter toggle (const char* id, const char* name, bool defaultOn, SnapshotPlace place)
{
    return { id, name, Kind::toggle, { 0.0f, 1.0f, 1.0f, 1.0f }, defaultOn ? 1.0f : 0.0f, {}, nullptr, nullptr, place };
}

constexpr Parameter choice (const char* id, const char* name, ChoiceList choices, int defaultIndex, SnapshotPlace place)
{
    const Range indices { 0.0f, (float) (choices.size - 1), 1.0f, 1.0f };
    return { id, name, Kind::choice, indices, (float) defaultIndex, choices, nullptr, nullptr, place };
}

constexpr Parameter number (const char* id, const char* name, Range range, float defaultValue, ValueToText toText,
                            TextToValue toValue, SnapshotPlace place)
{
    return { id, name, Kind::number, range, defaultValue, {}, toText, toValue, place };
}

constexpr Parameter keptByPresets (Parameter parameter)
{
    parameter.keptByPresets = true;
    return parameter;
}

//==============================================================================
inline constexpr const char* slopeChoices[] = { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct",
                                                "72 dB/oct", "96 dB/oct", "Brickwall" };

/** In the order of `StereoPlacement`. */
inline constexpr const char* placementChoices[] = { "Stereo", "Mid", "Side", "Left", "Right" };
inline constexpr const char* phaseModeChoices[] = { "Zero Latency", "Linear Phase" };

inline constexpr Range frequencyRange { 20.0f, 20000.0f, 0.1f, 0.25f };
inline constexpr Range amountRange { 0.0f, 1.0f, 0.01f, 1.0f };

/** The host parameters, in the order the host sees them; this table alone fixes that order. The layout, the
    snapshot, the presets' defaults, the renderer's list and the saved state are all taken from it.

    To add a parameter: give it an ID above, append a row here (never insert one: hosts and saved states know
    the parameters by position too), and give it a field in `FilterParams` for `placeIn` when the engine or the
    graph reads it (a bool for a switch, an enum for a choice, a float for a number). Then write the code that
    uses it. A saved state without the new parameter leaves it at its current value, which in a new instance is
    the default. Wrap the row in `keptByPresets` when loading a preset should not touch it. */
inline constexpr Parameter table[] = {
    toggle (hpfEnabled, "HPF Enable", false, placeIn<&FilterParams::hpfEnabled>),
    number (hpfFreq, "HPF Frequency", frequencyRange, 80.0f, ParameterText::frequencyToText,
            ParameterText::textToFrequency, placeIn<&FilterParams::hpfFreq>),
    choice (hpfSlope, "HPF Slope", choiceList (slopeChoices), 1, placeIn<&FilterParams::hpfSlope>),
    number (hpfCurve, "HPF Curve", amountRange, 0.0f, ParameterText::amountToText, readLeadingNumber,
            placeIn<&FilterParams::hpfCurve>),
    toggle (lpfEnabled, "LPF Enable", false, placeIn<&FilterParams::lpfEnabled>),
    number (lpfFreq, "LPF Frequency", frequencyRange, 12000.0f, ParameterText::frequencyToText,
            ParameterText::textToFrequency, placeIn<&FilterParams::lpfFreq>),
    choice (lpfSlope, "LPF Slope", choiceList (slopeChoices), 1, placeIn<&FilterParams::lpfSlope>),
    number (lpfCurve, "LPF Curve", amountRange, 0.0f, ParameterText::amountToText, readLeadingNumber,
            placeIn<&FilterParams::lpfCurve>),
    number (resonance, "Resonance", amountRange, 0.0f, ParameterText::amountToText, readLeadingNumber,
            placeIn<&FilterParams::resonance>),
    toggle (bypass, "Bypass", false, placeIn<&FilterParams::bypass>),
    keptByPresets (toggle (oversampling2x, "2x Oversampling", false, placeIn<&FilterParams::oversampling2x>)),
    toggle (levelMatch, "Level Match", false, nullptr), // the level match reads it, beside the engine
    choice (hpfPlacement, "HPF Placement", choiceList (placementChoices), 0, placeIn<&FilterParams::hpfPlacement>),
    choice (lpfPlacement, "LPF Placement", choiceList (placementChoices), 0, placeIn<&FilterParams::lpfPlacement>),
    toggle (saturation, "Saturation", true, placeIn<&FilterParams::saturation>),
    keptByPresets (
        choice (phaseMode, "Phase Mode", choiceList (phaseModeChoices), 0, placeIn<&FilterParams::linearPhase>)),
};

/** The parameters the first release had, which every saved state holds. A state saved before a later row
    existed lacks that row, and restores it at its default, so it sounds as it did when saved. */
inline constexpr int numFirstReleaseParameters = 12;

inline constexpr int numParameters = (int) std::size (table);

/** The parameter IDs in host order. */
inline constexpr auto all = []
{
    std::array<const char*, (size_t) numParameters> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = table[i].id;
    return ids;
}();

/** A parameter's position in host order, or -1 for an unknown ID; usable at compile time. */
constexpr int indexOf (const char* id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto* a = table[i].id;
        const auto* b = id;

        while (*a != '\0' && *a == *b)
        {
            ++a;
            ++b;
        }

        if (*a == *b)
            return i;
    }

    return -1;
}

/** True when a host can take the table: unique IDs, each default inside its range (a whole number for a switch
    or a choice), and a list for every choice. */
constexpr bool isWellFormed() noexcept
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = table[i];

        if (indexOf (row.id) != i || ! (row.range.min < row.range.max))
            return false;
        if (row.defaultValue < row.range.min || row.defaultValue > row.range.max)
            return false;
        if (row.kind != Kind::number && (float) (int) row.defaultValue != row.defaultValue)
            return false;
        if ((row.kind == Kind::choice) != (row.choices.size >= 2))
            return false;
    }

    return true;
}

static_assert (isWellFormed(), "a parameter row repeats an ID, has its default outside its range or lacks its choices");

/** The row of a parameter; the ID must be one of the table's. */
constexpr const Parameter& rowOf (const char* id) noexcept
{
    return table[(size_t) indexOf (id)];
}

/** A choice parameter's texts, as the host and the editor show them. */
inline juce::StringArray choiceNames (const Parameter& parameter)
{
    return { parameter.choices.names, parameter.choices.size };
}

//==============================================================================
/** One raw value per parameter, in host order. */
using Values = std::array<float, (size_t) numParameters>;

/** The filter settings the parameter values give: each value lands in its row's place. The audition focus is
    no parameter and keeps its default; the caller sets it. */
inline FilterParams makeFilterParams (const Values& values) noexcept
{
    FilterParams snapshot;

    for (size_t i = 0; i < values.size(); ++i)
        if (table[i].snapshotPlace != nullptr)
            table[i].snapshotPlace (snapshot, values[i]);

    return snapshot;
}

/** The tree's current raw values, in host order. Looks every parameter up by ID: not for the audio thread. */
inline Values currentValues (const juce::AudioProcessorValueTreeState& tree)
{
    Values values {};

    for (size_t i = 0; i < values.size(); ++i)
        if (const auto* raw = tree.getRawParameterValue (table[i].id))
            values[i] = raw->load (std::memory_order_relaxed);

    return values;
}
} // namespace Tolvane::ParameterIDs
