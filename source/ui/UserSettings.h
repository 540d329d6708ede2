#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Tolvane
{
/** The editor's own settings, kept per user rather than in a session: read when an editor opens, written at
    once on a change, so every instance and every later start sees it. */
class UserSettings
{
public:
    /** "$XDG_DATA_HOME/PELMARA/Settings.xml", beside the user presets' folder. */
    static juce::File getDefaultFile();

    explicit UserSettings (const juce::File& file = getDefaultFile());

    /** Whether the graph shows the part of the input spectrum its filters remove; off unless turned on. */
    bool isRemovedSpectrumShown() const;
    void setRemovedSpectrumShown (bool shown);

    const juce::File& getFile() const noexcept { return properties.getFile(); }

private:
    juce::PropertiesFile properties;
};
} // namespace Tolvane
