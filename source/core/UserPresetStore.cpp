/*
 * Keeps user presets as one XML file each and finds them by the name stored inside, not by the
 * file's name. Lookups go from find through list to read, which loads, checks and parses a file;
 * save, rename and import settle the name first and then call write, which fills a temporary file
 * and moves it into place. Another process may change the folder between the lookup and the write,
 * so a new file's name is settled by the link itself and not by the earlier lookup.
 */
#include "UserPresetStore.h"

#include "StateTextCheck.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace Tolvane
{
namespace
{
constexpr const char* rootTag         = "PelmaraPreset";
constexpr const char* stateTag        = "Parameters";
constexpr int formatVersion           = 1;
constexpr int maxNameLength           = 100;
constexpr int maxFileNameLength       = 80;
constexpr juce::int64 maxPresetBytes  = 1 << 20;
constexpr const char* fileNameAllowed = " -_.,()&+'!";

/** A suffix no other writer picks at the same moment, in this process or another. */
juce::String uniqueSuffix()
{
    std::random_device device;
    return juce::String::toHexString ((juce::int64) device()) + juce::String::toHexString ((juce::int64) device());
}

juce::String cleanName (const juce::String& name)
{
    return name.trim();
}

juce::String describe (const juce::File& file, const juce::String& why)
{
    return "skipped the preset file \"" + file.getFullPathName() + "\": " + why;
}

// Null both for text that fails the check and for text the reader itself rejects.
std::unique_ptr<juce::XmlElement> parseCheckedXml (const juce::MemoryBlock& data)
{
    if (! isWellFormedStateText (static_cast<const char*> (data.getData()), data.getSize()))
        return nullptr;

    return juce::parseXML (data.toString());
}

/** The state of a file that holds a saved state block rather than a preset (as the application saves it). */
std::optional<juce::MemoryBlock> readStateBlock (const juce::MemoryBlock& data)
{
    // isWellFormedStateBlock lets blocks of up to 8 bytes pass, so they are turned away here.
    if (data.getSize() <= 8 || ! isWellFormedStateBlock (data.getData(), (int) data.getSize()))
        return std::nullopt;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return std::nullopt;

    // The bytes are returned as they were read; the XML was parsed only to look at its tag.
    return data;
}
} // namespace

juce::File UserPresetStore::getDefaultFolder()
{
    const auto xdg  = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File ("~").getChildFile (".local/share");
    return base.getChildFile ("PELMARA").getChildFile ("Presets");
}

UserPresetStore::UserPresetStore (juce::StringArray reserved, juce::File presetFolder)
    : reservedNames (std::move (reserved)),
      folder (std::move (presetFolder))
{
}

//==============================================================================
std::vector<UserPreset> UserPresetStore::list (juce::StringArray* problems) const
{
    std::vector<UserPreset> presets;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        if (file.getFileName().startsWithChar ('.'))
            continue; // a write under way

        juce::String error;
        if (auto preset = read (file, &error))
            presets.push_back (std::move (*preset));
        else if (problems != nullptr)
            problems->add (describe (file, error));
    }

    // The natural comparison puts "Pad 2" before "Pad 10".
    std::sort (presets.begin(), presets.end(),
               [] (const UserPreset& a, const UserPreset& b) { return a.name.compareNatural (b.name) < 0; });
    return presets;
}

std::optional<UserPreset> UserPresetStore::find (const juce::String& name) const
{
    const auto wanted = cleanName (name);

    // The loop keeps the temporary vector alive until it ends, so the match can be moved out of
    // it. When several files hold the same name, the first in list order wins.
    for (auto& preset : list())
        if (preset.name.equalsIgnoreCase (wanted))
            return std::move (preset);

    return std::nullopt;
}

juce::String UserPresetStore::checkName (const juce::String& name) const
{
    const auto clean = cleanName (name);

    if (clean.isEmpty())
        return "a preset needs a name";

    if (clean.length() > maxNameLength)
        return "a preset name has at most " + juce::String (maxNameLength) + " characters";

    for (auto c : clean)
        if (c < 0x20 || c == 0x7f)
            return "a preset name cannot hold control characters";

    if (isReserved (clean))
        return "\"" + clean + "\" is a factory preset";

    return {};
}

bool UserPresetStore::isReserved (const juce::String& name) const
{
    return reservedNames.contains (cleanName (name), true);
}

//==============================================================================
juce::String UserPresetStore::save (const juce::String& name, const juce::MemoryBlock& state) const
{
    if (auto why = checkName (name); why.isNotEmpty())
        return why;

    // The match ignores case, so saving "warm pad" when "Warm Pad" exists replaces that file and
    // stores the name as newly typed.
    const auto existing = find (name);
    return write (cleanName (name), state, existing ? &existing->file : nullptr);
}

juce::String UserPresetStore::rename (const juce::String& from, const juce::String& to) const
{
    const auto preset = find (from);

    if (! preset)
        return "there is no user preset \"" + cleanName (from) + "\"";

    if (auto why = checkName (to); why.isNotEmpty())
        return why;

    // Comparing the files lets a preset change only its case: renaming "pad" to "Pad" finds the
    // preset itself, which is no clash.
    if (const auto other = find (to); other && other->file != preset->file)
        return "there is already a user preset \"" + other->name + "\"";

    return write (cleanName (to), preset->state, &preset->file);
}

juce::String UserPresetStore::remove (const juce::String& name) const
{
    const auto preset = find (name);

    if (! preset)
        return "there is no user preset \"" + cleanName (name) + "\"";

    return preset->file.deleteFile() ? juce::String() : "could not delete \"" + preset->file.getFullPathName() + "\"";
}

// Tries the file as a preset first and then as a bare state block; state stays empty when both
// fail.
juce::String UserPresetStore::import (const juce::File& file, juce::String& error) const
{
    juce::String name;
    juce::MemoryBlock state;

    if (auto preset = read (file))
    {
        name  = preset->name;
        state = std::move (preset->state);
    }
    else if (juce::MemoryBlock data; file.getSize() <= maxPresetBytes && file.loadFileAsData (data))
    {
        if (auto block = readStateBlock (data))
        {
            name  = file.getFileNameWithoutExtension();
            state = std::move (*block);
        }
    }

    if (state.isEmpty())
    {
        error = "\"" + file.getFullPathName() + "\" is neither a PELMARA preset nor a saved state";
        return {};
    }

    // Cut to 96 characters so that a space and up to three digits still fit within the limit of
    // 100.
    name = cleanName (name).substring (0, maxNameLength - 4);
    if (name.isEmpty())
        name = "Imported";

    // A taken name is numbered rather than replaced: an import never overwrites.
    auto candidate = name;
    for (int number = 2; isReserved (candidate) || find (candidate); ++number)
        candidate = name + " " + juce::String (number);

    // With no file to replace, write claims a new one even if the name was taken since the loop.
    // On success its empty result also clears error.
    error = write (candidate, state, nullptr);
    return error.isEmpty() ? candidate : juce::String();
}

//==============================================================================
std::optional<UserPreset> UserPresetStore::read (const juce::File& file, juce::String* error)
{
    auto fail = [error] (const juce::String& why) -> std::optional<UserPreset>
    {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };

    // Tested before loading, so that an oversized file is not read into memory.
    if (file.getSize() > maxPresetBytes)
        return fail ("larger than a preset can be");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return fail ("cannot be read");

    const auto xml = parseCheckedXml (data);
    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return fail ("not a PELMARA preset");

    const auto name        = cleanName (xml->getStringAttribute ("name"));
    const auto* parameters = xml->getChildByName (stateTag);
    if (name.isEmpty() || parameters == nullptr)
        return fail ("a PELMARA preset without a name or settings");

    // A later version's extra elements and attributes stay in the state; the processor keeps what it knows.
    UserPreset preset { name, file, {} };
    juce::AudioProcessor::copyXmlToBinary (*parameters, preset.state);
    return preset;
}

juce::String UserPresetStore::fileNameFor (const juce::String& name)
{
    juce::String safe;

    // "../Bass/Lead" becomes ".._Bass_Lead" here, and the trimming below makes that "_Bass_Lead".
    // Different names can give the same result, as "A/B" and "A:B" do; write then numbers the
    // files.
    for (auto c : cleanName (name))
        safe += (juce::CharacterFunctions::isLetterOrDigit (c) || juce::String (fileNameAllowed).containsChar (c))
                    ? c
                    : (juce::juce_wchar) '_';

    // The last trim is needed because the cut at 80 characters can leave a space at the end. A
    // name of dots and spaces alone ends up empty and becomes "Preset".
    safe = safe.trimCharactersAtStart (". ").trimCharactersAtEnd (". ").substring (0, maxFileNameLength).trim();
    return safe.isEmpty() ? juce::String ("Preset") : safe;
}

// Renames the finished temporary file over replacing or, when that is null, links it to a free
// name. The state's root element must be tagged as stateTag says, since read looks for a child
// with that tag.
juce::String UserPresetStore::write (const juce::String& name, const juce::MemoryBlock& state,
                                     const juce::File* replacing) const
{
    auto stateXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (stateXml == nullptr)
        return "the settings cannot be written";

    // Another instance may create the folder at the same moment.
    if (! folder.createDirectory() && ! folder.isDirectory())
        return "cannot create the folder \"" + folder.getFullPathName() + "\"";

    juce::XmlElement xml (rootTag);
    xml.setAttribute ("name", name);
    xml.setAttribute ("version", formatVersion);
    xml.addChildElement (stateXml.release());

    const auto stem      = fileNameFor (name);
    // It lies in the same folder because neither rename nor link works across file systems. The
    // random part keeps two writers of the same name apart.
    const auto temporary = folder.getChildFile ("." + stem + "." + uniqueSuffix() + ".tmp");
    if (! temporary.replaceWithText (xml.toString (juce::XmlElement::TextFormat().singleLine()) + "\n"))
    {
        temporary.deleteFile();
        return "cannot write in \"" + folder.getFullPathName() + "\"";
    }

    // Replacing renames over the old file, so a reader sees the old preset or the new one, never neither.
    if (replacing != nullptr)
    {
        // After a successful rename the temporary name is gone, so nothing is left to delete. The
        // file keeps its old file name even when the preset's name has changed.
        if (std::rename (temporary.getFullPathName().toRawUTF8(), replacing->getFullPathName().toRawUTF8()) == 0)
            return {};

        temporary.deleteFile();
        return "cannot replace \"" + replacing->getFullPathName() + "\"";
    }

    // A new preset claims a file name with a hard link, which fails rather than replace a file that another
    // instance has just created under the same name.
    for (int number = 1; number < 1000; ++number)
    {
        // For the stem "Lead" the tries are "Lead", "Lead 2", "Lead 3" and so on up to 999, each
        // with the extension. The number goes into the file name only; the stored preset name
        // stays as given.
        const auto target = folder.getChildFile (stem + (number > 1 ? " " + juce::String (number) : juce::String())
                                                 + fileExtension);

        if (::link (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            // The link is a second name for the same data, so removing the temporary name leaves
            // the preset in place.
            temporary.deleteFile();
            return {};
        }

        // Only a taken name is worth another try; an error such as a file system without hard
        // links would come back for the next number too.
        if (errno != EEXIST)
            break;
    }

    temporary.deleteFile();
    return "cannot write a preset file in \"" + folder.getFullPathName() + "\"";
}
} // namespace Tolvane
