#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace Tolvane::Testing
{
/** A scratch XDG_DATA_HOME for as long as it lives, so that user presets go to a folder of the test's own. */
class ScratchDataHome
{
public:
    ScratchDataHome() : previous (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}))
    {
        folder.createDirectory();
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchDataHome()
    {
        setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getPresetFolder() const { return folder.getChildFile ("PELMARA/Presets"); }

private:
    juce::String previous;
    juce::File folder = juce::File::createTempFile ("-xdg");
};
} // namespace Tolvane::Testing
