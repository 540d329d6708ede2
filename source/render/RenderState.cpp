#include "RenderState.h"

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include "FileKinds.h"
#include "FileRenderer.h"

#include <cmath>
#include <cstdlib>

namespace Tolvane::Render
{
namespace
{
constexpr juce::int64 largestStateFileBytes = 64 * 1024;  // a state is well under a kilobyte
constexpr juce::uint32 stateBlockMagic      = 0x21324356; // the framework's mark on a state block

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// The parameters' own text conversions, which their classes keep private to the host interface.
float valueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    return parameter.getValueForText (text);
}

juce::String textForValue (const juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 0);
}

juce::String parameterIdList()
{
    return juce::StringArray (ParameterIDs::all.data(), ParameterIDs::numParameters).joinIntoString (", ");
}

// Asks the parameter to format its normalised ends, 0 and 1, so the limits appear in the same
// units and style as its values.
juce::String rangeText (juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (", ");

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return parameter.getText (0.0f, 0) + ", " + parameter.getText (1.0f, 0);

    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
}

/** True when the text starts with a decimal number, as the frequency and amount conversions read it. */
bool startsWithNumber (const juce::String& text)
{
    // "-.5" and " 120 Hz" pass. Empty text or a lone sign fails, because the pointer then rests on
    // the terminator, which is no digit.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return p.isDigit();
}

/** What follows the leading number ("1.5 kHz" gives "kHz"), without spaces; read as the conversions read the
    number: a sign, digits and points, an exponent. */
juce::String unitAfterNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    while (p.isDigit() || *p == '.')
        ++p;

    if (*p == 'e' || *p == 'E')
    {
        auto exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (exponent.isDigit())
            for (p = exponent; p.isDigit();)
                ++p;
    }

    return juce::String (p).removeCharacters (" \t");
}

/** The units a float's own text shows after its number ("Hz", "kHz"), and "k" where its conversion reads it
    as thousands; none for a plain number. */
juce::StringArray unitsOf (const juce::AudioProcessorParameter& parameter, bool readsThousands)
{
    juce::StringArray units;
    for (const auto normalised : { 0.0f, parameter.getDefaultValue(), 1.0f })
        units.addIfNotAlreadyThere (unitAfterNumber (textForValue (parameter, normalised)));

    units.removeEmptyStrings();
    if (readsThousands)
        units.add ("k");
    return units;
}

//==============================================================================
// What --set and --state say of a value a parameter cannot take.
juce::String switchRefusal (const juce::String& id, const juce::String& text)
{
    return id + " takes on or off (or 1, 0), not " + quoted (text);
}

juce::String choiceRangeRefusal (juce::AudioParameterChoice& parameter, const juce::String& id, const juce::String& text)
{
    return id + ": " + text + " is out of range (0 to " + juce::String (parameter.choices.size() - 1) + ": "
           + parameter.choices.joinIntoString (", ") + ")";
}

juce::String choiceRefusal (juce::AudioParameterChoice& parameter, const juce::String& id, const juce::String& text)
{
    return id + " takes one of " + parameter.choices.joinIntoString (", ") + " (or an index from 0 to "
           + juce::String (parameter.choices.size() - 1) + "), not " + quoted (text);
}

juce::String numberRefusal (const juce::String& id, const juce::String& text)
{
    return id + " takes a number (in its own units, such as \"120 Hz\" or \"1k\"), not " + quoted (text);
}

juce::String floatRangeRefusal (juce::AudioParameterFloat& parameter, const juce::String& id, const juce::String& text)
{
    return id + ": " + text.trim() + " is out of range (" + rangeText (parameter) + ")";
}

bool isWithinRange (const juce::NormalisableRange<float>& range, double value)
{
    const auto start     = (double) range.start;
    const auto end       = (double) range.end;
    const auto tolerance = juce::jmax ((double) range.interval * 0.5, 1.0e-6 * (end - start));
    return std::isfinite (value) && value >= start - tolerance && value <= end + tolerance;
}

//==============================================================================
/** A switch takes the words its own conversion knows, and 1 or 0. */
juce::String setSwitch (juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (! juce::StringArray { "on", "off", "yes", "no", "true", "false", "1", "0" }.contains (word))
        return switchRefusal (id, text);

    parameter.setValueNotifyingHost (valueForText (parameter, word));
    return {};
}

/** A choice takes one of its texts (in any case) or its index. */
juce::String setChoice (juce::AudioParameterChoice& parameter, const juce::String& id, const juce::String& text)
{
    const auto trimmed   = text.trim();
    const auto lastIndex = parameter.choices.size() - 1;
    const auto ownValue  = valueForText (parameter, trimmed);

    auto index = textForValue (parameter, ownValue) == trimmed ? (int) parameter.convertFrom0to1 (ownValue) : -1;

    for (int i = 0; index < 0 && i <= lastIndex; ++i)
        if (parameter.choices[i].equalsIgnoreCase (trimmed))
            index = i;

    if (index < 0 && trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty())
    {
        if (trimmed.length() > 6 || trimmed.getIntValue() > lastIndex)
            return choiceRangeRefusal (parameter, id, trimmed);

        index = trimmed.getIntValue();
    }

    if (index < 0)
        return choiceRefusal (parameter, id, text);

    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index));
    return {};
}

/** A float takes what its own conversion reads ("120 Hz", "1k", "0.3"); a value that the conversion would
    clamp into the range is refused, not silently changed. */
juce::String setFloat (juce::AudioParameterFloat& parameter, const juce::String& id, const juce::String& text)
{
    if (! startsWithNumber (text))
        return numberRefusal (id, text);

    // Whether this parameter's conversion reads k as thousands: asked of the conversion itself.
    const auto readsThousands = std::abs (parameter.convertFrom0to1 (valueForText (parameter, "1k")) - 1000.0f) < 0.5f;

    // "100 dB" for a frequency is a mistake, not 100 Hz.
    const auto units = unitsOf (parameter, readsThousands);
    const auto unit  = unitAfterNumber (text);
    if (unit.isNotEmpty() && ! units.contains (unit, true))
        return id
               + (units.isEmpty() ? " takes a plain number, without a unit,"
                                  : " takes a value in " + units[0] + " (" + units.joinIntoString (", ") + "),")
               + " not " + quoted (text.trim());
    const auto written = text.getDoubleValue() * (readsThousands && text.containsIgnoreCase ("k") ? 1000.0 : 1.0);

    if (! isWithinRange (parameter.getNormalisableRange(), written))
        return floatRangeRefusal (parameter, id, text);

    parameter.setValueNotifyingHost (valueForText (parameter, text));
    return {};
}

// Returns an empty string on success, else the message for the user. Whatever is neither a choice
// nor a float is treated as a switch, so a parameter of another class would need its own branch
// before the last line.
juce::String applyAssignment (PelmaraAudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    if (parameter == nullptr)
        return "unknown parameter " + quoted (id) + "; the parameters are " + parameterIdList();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return setChoice (*choice, id, text);

    if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        return setFloat (*number, id, text);

    return setSwitch (*parameter, id, text);
}

/** The preset's index, or -1 when the text names none: an index, or a name in any case. */
int findPreset (PresetManager& presets, const juce::String& text)
{
    // Text made of digits alone is an index and is never tried as a name. More than six digits
    // gives -1 before getIntValue could overflow.
    if (text.containsOnly ("0123456789") && text.isNotEmpty())
        return text.length() <= 6 && text.getIntValue() < presets.getNumPresets() ? text.getIntValue() : -1;

    for (int i = 0; i < presets.getNumPresets(); ++i)
        if (presets.getPresetName (i).equalsIgnoreCase (text))
            return i;

    return -1;
}

/** A value in a saved state is the parameter's plain value as a number: refused as --set refuses it when it is
    no number or outside the parameter's range, rather than clamped. */
juce::String checkStateValue (juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text)
{
    char* end           = nullptr;
    const auto number   = std::strtod (text.trim().toRawUTF8(), &end);
    const auto isNumber = text.trim().isNotEmpty() && end != nullptr && *end == 0 && std::isfinite (number);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        if (! isNumber)
            return choiceRefusal (*choice, id, text);
        return isWithinRange (choice->getNormalisableRange(), number) ? juce::String()
                                                                      : choiceRangeRefusal (*choice, id, text.trim());
    }

    if (auto* value = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
    {
        if (! isNumber)
            return numberRefusal (id, text);
        return isWithinRange (value->getNormalisableRange(), number) ? juce::String()
                                                                     : floatRangeRefusal (*value, id, text);
    }

    return isNumber && number >= 0.0 && number <= 1.0 ? juce::String() : switchRefusal (id, text);
}

juce::String checkStateValues (PelmaraAudioProcessor& processor, const juce::XmlElement& xml)
{
    for (const auto* element : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id   = element->getStringAttribute ("id");
        auto* parameter = processor.getParameterTree().getParameter (id);
        if (parameter != nullptr && element->hasAttribute ("value"))
            if (const auto refusal = checkStateValue (*parameter, id, element->getStringAttribute ("value"));
                refusal.isNotEmpty())
                return refusal;
    }

    return {};
}

/** The text of a state file as the state block that carries it. */
juce::MemoryBlock wrapStateText (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream block;
    block.writeInt (stateBlockMagic);
    block.writeInt ((int) text.getSize());
    block.write (text.getData(), text.getSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}

/** A saved state as the processor keeps it, or as its XML text, within a size that no state comes near and by
    the rule the plug-in restores states with; anything else is no state. */
std::optional<juce::MemoryBlock> readStateFile (PelmaraAudioProcessor& processor, const juce::File& file,
                                                juce::String& error)
{
    const auto name = quoted (file.getFullPathName());
    juce::MemoryBlock data;
    if (const auto read = readBoundedFile (file, largestStateFileBytes, data); read.failed())
    {
        error = "cannot read the state file " + name + ": " + read.getErrorMessage();
        return std::nullopt;
    }

    const auto isBlock = data.getSize() >= 4 && juce::ByteOrder::littleEndianInt (data.getData()) == stateBlockMagic;
    auto state         = isBlock ? data : wrapStateText (data);

    if (! isUsableState (state))
    {
        error = "the state file " + name + " is not a PELMARA state";
        return std::nullopt;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (const auto refusal = checkStateValues (processor, *xml); refusal.isNotEmpty())
    {
        error = "the state file " + name + ": " + refusal;
        return std::nullopt;
    }

    return state;
}
} // namespace

//==============================================================================
StateFromCommandLine makeState (const CommandLine& commandLine)
{
    StateFromCommandLine result;
    PelmaraAudioProcessor processor;

    if (commandLine.stateFile != juce::File())
    {
        const auto state = readStateFile (processor, commandLine.stateFile, result.error);
        if (! state.has_value())
            return result;

        processor.setStateInformation (state->getData(), (int) state->getSize());
    }

    if (commandLine.preset.isNotEmpty())
    {
        auto& presets    = processor.getPresetManager();
        const auto index = findPreset (presets, commandLine.preset);
        if (index >= 0)
            presets.loadPreset (index);
        else if (! presets.loadUserPreset (commandLine.preset))
        {
            result.error = "unknown preset " + quoted (commandLine.preset) + "; the presets are:\n" + listPresets();
            return result;
        }
    }

    for (const auto& [id, value] : commandLine.assignments)
    {
        result.error = applyAssignment (processor, id, value);
        if (result.error.isNotEmpty())
            return result;
    }

    processor.getStateInformation (result.state);
    return result;
}

juce::String listPresets (juce::StringArray* problems)
{
    PelmaraAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    juce::String text;

    for (int i = 0; i < presets.getNumPresets(); ++i)
        text << juce::String (i).paddedLeft (' ', 4) << "  " << presets.getPresetName (i) << "\n";

    for (const auto& preset : presets.getUserPresets().list (problems))
        text << "user  " << preset.name << "\n";

    return text;
}

juce::String saveUserPreset (const juce::String& name, const juce::MemoryBlock& state, bool replace)
{
    PelmaraAudioProcessor processor;
    const auto& store = processor.getPresetManager().getUserPresets();

    if (const auto refusal = store.checkName (name); refusal.isNotEmpty())
        return refusal;

    if (const auto existing = store.find (name); existing && ! replace)
        return "there is already a user preset " + quoted (existing->name) + "; --force replaces it";

    return store.save (name, state);
}

juce::String listParameters()
{
    PelmaraAudioProcessor processor;
    auto& tree = processor.getParameterTree();

    auto line = [] (const juce::String& id, const juce::String& name, const juce::String& range,
                    const juce::String& defaultText)
    { return id.paddedRight (' ', 17) + name.paddedRight (' ', 17) + defaultText.paddedRight (' ', 11) + range + "\n"; };

    auto text = line ("ID", "NAME", "RANGE", "DEFAULT");
    for (const auto& row : ParameterIDs::table)
    {
        auto* parameter = tree.getParameter (row.id);
        jassert (parameter != nullptr);
        text << line (row.id, row.name, rangeText (*parameter), parameter->getText (parameter->getDefaultValue(), 0));
    }

    return text;
}
} // namespace Tolvane::Render
