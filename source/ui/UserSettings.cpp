/*
 * Keeps one on/off choice in an XML properties file that is read when the object is built; the
 * setter writes it back before returning, while the getter answers from memory.
 */
#include "UserSettings.h"

#include "core/UserPresetStore.h"

namespace Tolvane
{
namespace
{
constexpr const char* removedSpectrumKey = "showRemovedSpectrum";

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat            = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved by hand, at once
    return options;
}
} // namespace

juce::File UserSettings::getDefaultFile()
{
    return UserPresetStore::getDefaultFolder().getSiblingFile ("Settings.xml");
}

UserSettings::UserSettings (const juce::File& file) : properties (file, settingsOptions()) {}

bool UserSettings::isRemovedSpectrumShown() const
{
    return properties.getBoolValue (removedSpectrumKey, false);
}

void UserSettings::setRemovedSpectrumShown (bool shown)
{
    properties.setValue (removedSpectrumKey, shown);
    // With the timed save switched off above, this call is what puts the new value on disk.
    properties.saveIfNeeded(); // creates the folder when needed
}
} // namespace Tolvane
