#pragma once

#include <juce_core/juce_core.h>

namespace Tolvane::App
{
/** Sets the application's settings file aside, renamed with the suffix ".broken", when it is larger or deeper
    than any settings file the application writes, or not one at all; the framework's parser never sees it. The
    application then starts with its defaults. True when the file was set aside. */
bool setAsideUnreadableSettings (const juce::File& settingsFile);
} // namespace Tolvane::App
