/*
 * Checks the settings file in steps, each guarding the next, and renames one that fails.
 */
#include "SettingsFileCheck.h"

#include "core/StateTextCheck.h"
#include "render/FileKinds.h"

namespace Tolvane::App
{
namespace
{
// The device setup, the plug-in state and a few values: a few kilobytes at most.
constexpr juce::int64 largestSettingsFile = 1024 * 1024;

bool isReadableSettings (const juce::File& file)
{
    // The order matters: size is bounded before the content is held in memory, and the text is
    // checked before the XML parser sees it.
    juce::MemoryBlock data;
    if (Render::readBoundedFile (file, largestSettingsFile, data).failed())
        return false;

    const auto* text = static_cast<const char*> (data.getData());
    if (! isWellFormedStateText (text, data.getSize()))
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) data.getSize()));
    return xml != nullptr && xml->hasTagName ("PROPERTIES");
}
} // namespace

bool setAsideUnreadableSettings (const juce::File& settingsFile)
{
    if (! settingsFile.exists() || isReadableSettings (settingsFile))
        return false;

    // moveFileTo() replaces an existing target, so only the latest broken file is kept.
    const auto brokenFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".broken");
    return settingsFile.moveFileTo (brokenFile);
}
} // namespace Tolvane::App
