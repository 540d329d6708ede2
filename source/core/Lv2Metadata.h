#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tolvane::Lv2Metadata
{
/** The name of the bundle's extra data file, next to what the framework's helper writes. */
inline constexpr const char* fileName = "metadata.ttl";

/** The Turtle the framework's helper does not write: the plug-in's classes, and the unit and scale hint of
    every frequency in the parameter table. */
juce::String describePlugin (const juce::String& pluginUri);

/** The manifest with the extra data file named beside the plug-in's data, and every preset holding the
    values its program sets (so a host that applies a preset's properties gets its sound). A manifest it
    extended before is extended anew. */
juce::String extendManifest (const juce::String& manifest, const juce::String& pluginUri,
                             juce::AudioProcessor& processor);
} // namespace Tolvane::Lv2Metadata
