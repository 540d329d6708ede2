/*
 * Exercises a preset store on real files in a scratch folder. The fixture's processor supplies the
 * contents: stateWith sets one frequency and captures the state, the store writes it out, and
 * hpfFreqOf loads what was found again and reads the frequency back. Both helpers change that one
 * processor, so its live settings are whatever the last call left. Saving, renaming and removing
 * return a message, with an empty string for success.
 */
#include "support/ProcessorFixture.h"

#include "core/UserPresetStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Tolvane::UserPresetStore;

/** A store over a scratch folder, with two factory names reserved, and a processor to take states from. */
class UserPresetStoreTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    // The scratch folder goes first, then the base class cleans up; an override that skipped the
    // base call would leave the fixture's own teardown undone.
    void TearDown() override
    {
        folder.deleteRecursively();
        ProcessorFixture::TearDown();
    }

    juce::MemoryBlock stateWith (float hpfFreq)
    {
        setPlain ("hpf_freq", hpfFreq);
        juce::MemoryBlock state;
        processor->getPresetManager().saveCurrentStateTo (state);
        return state;
    }

    // Loading replaces the processor's live settings, so the value read is the one stored in the
    // state and not one left by an earlier stateWith.
    float hpfFreqOf (const juce::MemoryBlock& state)
    {
        processor->getPresetManager().loadStateFrom (state);
        return getPlain ("hpf_freq");
    }

    // Keeps the order in which the store lists its presets, which some tests compare directly.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& preset : store.list())
            result.add (preset.name);
        return result;
    }

    // createTempFile only picks an unused path and creates nothing there. The member must stay
    // above the store, whose initialiser reads it.
    juce::File folder = juce::File::createTempFile ("-presets");
    UserPresetStore store { { "Default", "Telephone Bandpass" }, folder };
};

TEST_F (UserPresetStoreTest, FolderFollowsXdgDataHome)
{
    // The environment belongs to the whole process, and main points this variable at the run's own
    // folder. It is put back at the end so that later tests don't work in the real user's folder.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    struct Case
    {
        const char* value; // null: unset
        juce::File expected;
    };
    // Only an absolute path counts: the relative value is expected to give the same folder as an
    // unset variable.
    const Case cases[] = {
        { "/tmp/xdg-here", juce::File ("/tmp/xdg-here/PELMARA/Presets") },
        { nullptr, juce::File ("~/.local/share/PELMARA/Presets") },
        { "relative/dir", juce::File ("~/.local/share/PELMARA/Presets") },
    };

    for (const auto& c : cases)
    {
        c.value != nullptr ? setenv ("XDG_DATA_HOME", c.value, 1) : unsetenv ("XDG_DATA_HOME");
        EXPECT_EQ (UserPresetStore::getDefaultFolder(), c.expected) << (c.value != nullptr ? c.value : "unset");
    }

    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

TEST_F (UserPresetStoreTest, SaveListRenameDeleteRoundTrip)
{
    ASSERT_EQ (store.save ("Bass Cut", stateWith (120.0f)), "");
    ASSERT_EQ (store.save ("  air lift ", stateWith (300.0f)), "");
    EXPECT_EQ (names(), juce::StringArray ({ "air lift", "Bass Cut" })); // by name in any case, trimmed

    // Saving a name again (any case) replaces that preset rather than adding one.
    ASSERT_EQ (store.save ("bass cut", stateWith (150.0f)), "");
    // Still two, because "bass cut" and "Bass Cut" are one preset. The 150 read back next shows
    // that the second save replaced the contents as well.
    ASSERT_EQ (names().size(), 2);
    EXPECT_FLOAT_EQ (hpfFreqOf (store.find ("BASS CUT")->state), 150.0f);

    // Renaming must carry the settings along, hence the check for 150 under the new name. Later
    // "Air Lift" is refused although only "air lift" exists, since names collide regardless of
    // case.
    ASSERT_EQ (store.rename ("Bass Cut", "Low End"), "");
    EXPECT_EQ (names(), juce::StringArray ({ "air lift", "Low End" }));
    EXPECT_FLOAT_EQ (hpfFreqOf (store.find ("Low End")->state), 150.0f);
    EXPECT_NE (store.rename ("Low End", "Air Lift"), ""); // taken by the other
    EXPECT_NE (store.rename ("Nothing", "Other"), "");

    ASSERT_EQ (store.remove ("air lift"), "");
    EXPECT_EQ (names(), juce::StringArray ({ "Low End" }));
    EXPECT_NE (store.remove ("air lift"), "");
}

TEST_F (UserPresetStoreTest, NamesThatCannotBeTaken)
{
    // At 101 characters the name must be refused; no case here pins down the longest name that is
    // accepted.
    const juce::String tooLong = juce::String::repeatedString ("x", 101);
    for (const auto& name : juce::StringArray { "Default", "telephone bandpass", " DEFAULT ", "", "   ", "a\nb", tooLong })
    {
        EXPECT_NE (store.save (name, stateWith (100.0f)), "") << name;
        EXPECT_NE (store.rename (name, "x"), "") << name;
    }

    // A refusal must leave nothing behind, so the list is still empty after all the attempts.
    EXPECT_TRUE (names().isEmpty());
}

TEST_F (UserPresetStoreTest, NamesNeverBecomePathsOutsideTheFolder)
{
    // These names are accepted, not refused. Each holds something with a meaning in paths or
    // patterns, such as separators, parent steps, a leading dot, a drive letter, a home sign or a
    // wildcard.
    const juce::StringArray hostile { "../escape", "/etc/passwd", "a/../../b", "..", ".hidden", "C:\\x", "~", "*" };

    for (const auto& name : hostile)
        ASSERT_EQ (store.save (name, stateWith (100.0f)), "") << name;

    // Each keeps its own name for display, and every file lies directly in the folder, visible.
    auto shown = names();
    // Both lists are sorted the same way, so the comparison doesn't depend on the order the store
    // chose.
    shown.sort (false);
    auto expected = hostile;
    expected.sort (false);
    EXPECT_EQ (shown, expected);

    for (const auto& preset : store.list())
    {
        EXPECT_EQ (preset.file.getParentDirectory(), folder) << preset.name;
        EXPECT_FALSE (preset.file.getFileName().startsWithChar ('.')) << preset.name;
    }

    // This is where "../escape" would land if it were joined to the folder as a path.
    EXPECT_FALSE (folder.getSiblingFile ("escape" + juce::String (UserPresetStore::fileExtension)).exists());
}

TEST_F (UserPresetStoreTest, UnreadableFilesAreSkippedWithAMessageNamingThem)
{
    // One good preset shows that the bad files around it don't cost the user the rest of the list.
    ASSERT_EQ (store.save ("Good", stateWith (100.0f)), "");

    struct Case
    {
        const char* fileName;
        std::string content;
    };
    // Each file fails for a different reason, from having no bytes to lacking a name or settings.
    // The deep one has a name and a Parameters element, so its nesting is what must get it
    // refused.
    const Case cases[] = {
        { "empty", "" },
        { "garbage", "\x01\x02 not xml at all" },
        { "cut short", "<PelmaraPreset name=\"Cut\"><Parameters><PARAM id=\"hpf_freq\" val" },
        { "other root", "<Something name=\"Other\"><Parameters/></Something>" },
        { "no name", "<PelmaraPreset><Parameters/></PelmaraPreset>" },
        { "no settings", "<PelmaraPreset name=\"Empty\"/>" },
        { "broken utf8", "<PelmaraPreset name=\"\xc3\x28\"><Parameters/></PelmaraPreset>" },
        { "deep", "<PelmaraPreset name=\"Deep\"><a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a>"
                  "</a><Parameters/></PelmaraPreset>" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.fileName) + UserPresetStore::fileExtension);
        ASSERT_TRUE (file.create());
        if (! c.content.empty()) // writing no data would delete the file
            file.replaceWithData (c.content.data(), c.content.size());
    }

    juce::StringArray problems;
    // One call returns the readable presets and fills in a message for each file it skipped.
    const auto presets = store.list (&problems);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].name, "Good");
    ASSERT_EQ (problems.size(), (int) std::size (cases)) << problems.joinIntoString ("\n");

    // The messages are searched as one text, so neither their order nor their exact wording
    // matters, only that each file is named.
    for (const auto& c : cases)
        EXPECT_TRUE (problems.joinIntoString ("\n").contains (c.fileName + juce::String (UserPresetStore::fileExtension)))
            << c.fileName;
}

TEST_F (UserPresetStoreTest, ALaterVersionsFileLoadsWhatItKnows)
{
    // No save has run in this test, so the folder has to be made before a file can be written into
    // it.
    folder.createDirectory();
    folder.getChildFile (juce::String ("later") + UserPresetStore::fileExtension)
        .replaceWithText (R"(<PelmaraPreset name="From Tomorrow" version="7" colour="teal">)"
                          R"(<Parameters><PARAM id="hpf_freq" value="345"/><PARAM id="tilt_db" value="3"/>)"
                          R"(<PARAM id="resonance" value="0.4"/><Extra/></Parameters><Notes>hi</Notes></PelmaraPreset>)");

    ASSERT_TRUE (processor->getPresetManager().loadUserPreset ("from tomorrow") == false); // not in the default folder
    // The file is called "later", yet the preset is found by the name stored inside it.
    const auto preset = store.find ("From Tomorrow");
    ASSERT_TRUE (preset.has_value());
    // The unknown attributes, parameter and elements must not stop the known values, 345 and 0.4,
    // from reaching the processor.
    processor->getPresetManager().loadStateFrom (preset->state);
    EXPECT_FLOAT_EQ (getPlain ("hpf_freq"), 345.0f);
    EXPECT_FLOAT_EQ (getPlain ("resonance"), 0.4f);
}

TEST_F (UserPresetStoreTest, ImportTakesPresetsAndStateFilesAndNeverOverwrites)
{
    const auto outside = juce::File::createTempFile ("-import");
    outside.createDirectory();
    // With no reserved names, this store can save a "Default" that the fixture's store must rename
    // on import.
    UserPresetStore other ({}, outside.getChildFile ("other"));
    ASSERT_EQ (other.save ("Shared", stateWith (222.0f)), "");
    ASSERT_EQ (other.save ("Default", stateWith (111.0f)), ""); // a name only this store may take

    const auto stateFile = outside.getChildFile ("Session Snapshot.state");
    const auto state     = stateWith (333.0f);
    stateFile.replaceWithData (state.getData(), state.getSize());
    const auto junk = outside.getChildFile ("junk.pelmarapreset");
    junk.replaceWithText ("nope");

    struct Case
    {
        juce::File file;
        const char* expectedName; // empty: refused
        float expectedHpf;
    };
    // The order matters: the first import takes "Shared", so the same file becomes "Shared 2" the
    // second time. "Default" is reserved, which gives "Default 2" at once. A bare state file is
    // named after the file without its extension.
    const Case cases[] = {
        { other.find ("Shared")->file, "Shared", 222.0f },
        { other.find ("Shared")->file, "Shared 2", 222.0f },
        { other.find ("Default")->file, "Default 2", 111.0f },
        { stateFile, "Session Snapshot", 333.0f },
        { junk, "", 0.0f },
        { outside.getChildFile ("missing.pelmarapreset"), "", 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto name = store.import (c.file, error);
        EXPECT_EQ (name, c.expectedName) << c.file.getFileName();
        // Exactly one of the two is filled: a name on success or an error on refusal.
        EXPECT_EQ (error.isEmpty(), name.isNotEmpty()) << error;
        if (const auto imported = store.find (name); name.isNotEmpty())
        {
            ASSERT_TRUE (imported.has_value()) << name;
            EXPECT_FLOAT_EQ (hpfFreqOf (imported->state), c.expectedHpf) << name;
        }
    }

    outside.deleteRecursively();
}

TEST_F (UserPresetStoreTest, TwoWritersAtOnceLoseNeither)
{
    // Two instances over one folder, each saving its own presets while the other lists and replaces.
    constexpr int perWriter = 40;
    // Captured before the threads start, so they share a finished block and leave the fixture's
    // processor alone.
    const auto state        = stateWith (500.0f);

    auto writer = [&] (const juce::String& prefix)
    {
        UserPresetStore own ({}, folder);
        for (int i = 0; i < perWriter; ++i)
        {
            // "Both" is saved 40 times by each thread, so replacing one file is contested as well
            // as adding new ones.
            for (const auto& name : { prefix + juce::String (i), juce::String ("Both") })
                if (const auto error = own.save (name, state); error.isNotEmpty())
                    ADD_FAILURE() << name << ": " << error;

            juce::StringArray problems;
            // Listing after every round would report a file of the other writer caught half
            // written.
            own.list (&problems);
            for (const auto& problem : problems)
                ADD_FAILURE() << problem;
        }
    };

    std::thread first (writer, "a/"), second (writer, "a:"); // the two sanitise to the same file names
    first.join();
    second.join();

    const auto all = names();
    for (int i = 0; i < perWriter; ++i)
    {
        EXPECT_TRUE (all.contains ("a/" + juce::String (i))) << i;
        EXPECT_TRUE (all.contains ("a:" + juce::String (i))) << i;
    }
    EXPECT_TRUE (all.contains ("Both"));
    // Hidden files are included in this search, so a leftover whose name starts with a dot would
    // be counted.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file stayed";
}
} // namespace
