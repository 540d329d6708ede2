#pragma once

#include "core/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
/** Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; true when the key is one of them, even with nothing to do. */
inline bool handleUndoKeys (EditHistory& history, const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (code == 'z')
        mods.isShiftDown() ? history.redo() : history.undo();
    else if (code == 'y' && ! mods.isShiftDown())
        history.redo();
    else
        return false;

    return true;
}
} // namespace Tolvane
