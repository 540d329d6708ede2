#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace Tolvane
{
/** One user preset as read from its file: the name shown and the saved state, in the host's state format. */
struct UserPreset
{
    juce::String name;
    juce::File file;
    juce::MemoryBlock state;
};

/** The user's own presets, one file each holding the name and the state's XML, in one folder that the plug-ins,
    the application and the renderer share. Every call reads the folder afresh, so a preset saved by another
    instance shows at once. Writes go through a temporary file and a rename, so a reader never sees half a file,
    and a new preset never takes the place of another's file. One thread at a time (the message thread). */
class UserPresetStore
{
public:
    /** "$XDG_DATA_HOME/PELMARA/Presets", or "~/.local/share/PELMARA/Presets" when the variable is unset or not an
        absolute path. */
    static juce::File getDefaultFolder();

    /** The file name extension of a preset file. */
    static constexpr const char* fileExtension = ".pelmarapreset";

    /** A store over a folder (created on the first save); names in reservedNames (any case) cannot be taken. */
    explicit UserPresetStore (juce::StringArray reservedNames, juce::File folder = getDefaultFolder());

    //==============================================================================
    /** The readable presets sorted by name (any case). Each file that cannot be read is skipped, and a message
        naming it is added to problems when given. */
    std::vector<UserPreset> list (juce::StringArray* problems = nullptr) const;

    /** The readable preset of that name (any case, surrounding spaces ignored), if any. */
    std::optional<UserPreset> find (const juce::String& name) const;

    /** Why a name cannot be used for a new preset (empty, too long, a factory preset's), or empty when it can. */
    juce::String checkName (const juce::String& name) const;

    //==============================================================================
    /** Stores a state under a name, replacing the preset of that name when there is one. Returns an empty
        string on success, else why not. */
    juce::String save (const juce::String& name, const juce::MemoryBlock& state) const;

    /** Gives a preset a new name (its file keeps its place); empty on success, else why not. */
    juce::String rename (const juce::String& from, const juce::String& to) const;

    /** Deletes a preset; empty on success, else why not. */
    juce::String remove (const juce::String& name) const;

    /** Copies a preset file, or a saved state file, into the store under the name it holds (a state file: its
        file name), numbered when that name is taken. Returns the name given, or empty with the reason in error. */
    juce::String import (const juce::File& file, juce::String& error) const;

    /** The preset held in a file, or why it cannot be read. */
    static std::optional<UserPreset> read (const juce::File& file, juce::String* error = nullptr);

    /** A file name made from a preset name: no separators, control characters or leading dots, never a path
        that leaves the folder. */
    static juce::String fileNameFor (const juce::String& name);

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::String write (const juce::String& name, const juce::MemoryBlock& state, const juce::File* replacing) const;
    bool isReserved (const juce::String& name) const;

    juce::StringArray reservedNames;
    juce::File folder;
};
} // namespace Tolvane
