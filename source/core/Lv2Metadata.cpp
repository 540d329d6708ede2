#include "Lv2Metadata.h"

#include "ParameterTable.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <regex>

namespace Tolvane::Lv2Metadata
{
namespace
{
namespace ID = ParameterIDs;

juce::String prefixes (const juce::String& pluginUri)
{
    return "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix plug:  <"
           + pluginUri + ":> .\n\n";
}

/** An xsd:float, the type of the parameters' atom:Float range, written with a point whatever the locale: the
    shortest text that reads back as the same float. */
juce::String floatLiteral (float value)
{
    char digits[32] {};
    const auto written = std::to_chars (std::begin (digits), std::end (digits), value);
    return "\"" + juce::String (digits, (size_t) (written.ptr - digits)) + "\"^^xsd:float";
}

std::string escapedForRegex (const std::string& text)
{
    std::string escaped;
    for (const auto character : text)
    {
        if (std::strchr (R"(\^$.|?*+()[]{}/)", character) != nullptr)
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

juce::String presetValues (const juce::String& pluginUri, juce::AudioProcessor& processor)
{
    juce::String values;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        values << "\n\t\t<" << pluginUri << ":" << ranged->paramID << "> "
               << floatLiteral (ranged->convertFrom0to1 (ranged->getValue())) << " ;";
    }

    return values;
}
} // namespace

juce::String describePlugin (const juce::String& pluginUri)
{
    // Both filters run in series: the plug-in is a high-pass and a low-pass filter at once.
    auto text = prefixes (pluginUri) + "<" + pluginUri
                + ">\n\ta lv2:FilterPlugin , lv2:HighpassPlugin , lv2:LowpassPlugin .\n";

    // A frequency is a row that shows its value as one.
    for (const auto& parameter : ID::table)
        if (parameter.valueToText == ParameterText::frequencyToText)
            text << "\nplug:" << parameter.id << "\n\tunits:unit units:hz ;\n\tlv2:portProperty pprop:logarithmic .\n";

    return text;
}

juce::String extendManifest (const juce::String& manifest, const juce::String& pluginUri, juce::AudioProcessor& processor)
{
    // The helper rewrites the manifest only when the plug-in is linked again: what an earlier run added is
    // taken out first, so the values are always those of the presets as built now.
    const auto dataFiles    = juce::String ("rdfs:seeAlso <dsp.ttl>");
    const auto withMetadata = dataFiles + " , <" + fileName + ">";
    const auto programKey   = escapedForRegex ("<" + pluginUri.toStdString() + ":Program>");
    const std::regex addedValues ("(" + programKey + R"( "[0-9]+"\^\^xsd:int ;)[^\]]*\])");

    auto result = juce::String (std::regex_replace (manifest.toStdString(), addedValues, "$1 ]"))
                      .replace (withMetadata, dataFiles)
                      .replaceFirstOccurrenceOf (dataFiles + " .", withMetadata + " .");

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        const auto state = "<" + pluginUri + ":Program> \"" + juce::String (program) + "\"^^xsd:int ;";
        processor.setCurrentProgram (program);
        result = result.replace (state + " ]", state + presetValues (pluginUri, processor) + " ]");
    }

    return result;
}
} // namespace Tolvane::Lv2Metadata
