/*
 * Drives user presets through the header much as a user would: menu results, key presses and mouse
 * clicks go in, and the shown name, the list of presets and the parameter values are checked. The
 * header's dialogs are replaced by callbacks that answer at once, while problems and questions
 * collect in the fixture. Presets travel as files in a scratch data folder shared by the
 * processors of a test. An asterisk after the name means that the settings differ from the preset,
 * and both are expected to survive a saved state.
 */
#include "support/PresetFolder.h"
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "ui/HeaderComponent.h"
#include "ui/PresetMenu.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::HeaderComponent;
using Tolvane::OptionsMenu;
using Zone = Tolvane::HeaderComponent::Zone;

/** A processor and a header over a scratch preset folder, with the header's dialogs answered by the test. */
class UserPresetTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    // The base comes first because makeHeader dereferences the processor.
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        header = makeHeader (*processor);
    }

    // The header was built on the processor's parameter tree and preset manager, so it goes before
    // the base tears those down.
    void TearDown() override
    {
        header.reset();
        ProcessorFixture::TearDown();
    }

    std::unique_ptr<HeaderComponent> makeHeader (PelmaraAudioProcessor& owner)
    {
        auto made = std::make_unique<HeaderComponent> (owner.getParameterTree(), owner.getPresetManager(), nullptr,
                                                       nullptr, nullptr, nullptr, nullptr);
        // The mouse cases aim at the centres of zones, so the header needs a size before its areas
        // are asked for.
        made->setSize (743, 36);
        return made;
    }

    Tolvane::PresetManager& presets() { return processor->getPresetManager(); }

    /** Chooses an options-menu item, answering a name dialog with `answer` and a file dialog with `file`. */
    void chooseOption (int item, const juce::String& answer = {}, const juce::File& file = {})
    {
        auto menu                = header->createOptionsMenu();
        auto& options            = optionsOf (*header);
        // The answers are installed anew on every call and run straight away, so no window opens
        // and the whole action is over when chooseOption returns. They have to be in place before
        // onResult starts the action.
        options.nameAsker        = [answer] (auto&, auto&, auto onName) { onName (answer); };
        options.fileAsker        = [file] (auto onFile) { onFile (file); };
        options.problemShower    = [this] (const juce::String& problem) { problems.add (problem); };
        // The question is recorded even when the answer is no, so a test can check both that it
        // was asked and that declining changed nothing.
        options.replaceConfirmer = [this] (const juce::String& question, auto onYes)
        {
            questions.add (question);
            if (replaceAnswer)
                onYes();
        };
        menu.onResult (item);
    }

    static OptionsMenu& optionsOf (HeaderComponent& owner) { return owner.getOptionsMenu(); }

    // Builds a new menu on each call to see the current state. An item that isn't there also gives
    // false, so false alone doesn't prove that it is shown greyed.
    bool isEnabled (int item)
    {
        auto menu = header->createOptionsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
            if (it.getItem().itemID == item)
                return it.getItem().isEnabled;
        return false;
    }

    /** The preset list's lines: names, "-" for the separator, "(grey) ..." for a line that cannot be chosen. */
    juce::StringArray presetList()
    {
        juce::StringArray lines;
        auto menu = header->createPresetMenu();
        // The iterator stays on the top level, so entries inside a submenu would not show up in
        // these lines.
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSeparator ? "-" : (item.isEnabled ? "" : "(grey) ") + item.text);
        }
        return lines;
    }

    Tolvane::Testing::ScratchDataHome dataHome; // before the processor, whose store reads the folder's place
    std::unique_ptr<HeaderComponent> header;
    juce::StringArray problems, questions;
    // Replacing is declined unless a test opts in.
    bool replaceAnswer = false;
};

TEST_F (UserPresetTest, NameBoxMarksEditsAndFollowsSlotsAndReset)
{
    struct Case
    {
        const char* action;
        std::function<void()> perform;
        const char* shown;
    };
    // The cases are one session, each continuing from the one before, so their order can't be
    // changed. Menu results lie one above the preset index: 11 here and loadPreset (10) in the
    // next test both give "Telephone Bandpass". Going from 500 back to 450 clears the mark, so it
    // reflects a comparison with the preset's values and not merely that something was touched.
    const Case cases[] = {
        { "new instance", [] {}, "Default" },
        { "preset from the list", [this] { header->createPresetMenu().onResult (11); }, "Telephone Bandpass" },
        { "an edit", [this] { setPlain ("hpf_freq", 500.0f); }, "Telephone Bandpass *" },
        { "edited back", [this] { setPlain ("hpf_freq", 450.0f); }, "Telephone Bandpass" },
        { "bypass is no edit", [this] { setPlain ("bypass", 1.0f); }, "Telephone Bandpass" },
        { "oversampling is no edit", [this] { processor->setOversampling2x (true); }, "Telephone Bandpass" },
        { "slot B holds other settings",
          [this]
          { header->mouseDown (Tolvane::Testing::makeMouseEvent (*header, header->getArea (Zone::slotB).getCentre())); },
          "Telephone Bandpass *" },
        { "back to A",
          [this]
          { header->mouseDown (Tolvane::Testing::makeMouseEvent (*header, header->getArea (Zone::slotA).getCentre())); },
          "Telephone Bandpass" },
        { "an edit again", [this] { setPlain ("resonance", 0.9f); }, "Telephone Bandpass *" },
        { "reset", [this] { chooseOption (OptionsMenu::resetItem); }, "Default" },
    };

    for (const auto& c : cases)
    {
        c.perform();
        EXPECT_EQ (header->getShownPresetName(), c.shown) << c.action;
    }
}

TEST_F (UserPresetTest, SavedStateKeepsTheNameAndTheMark)
{
    struct Case
    {
        const char* setting;
        std::function<void()> perform;
        const char* shownAfterRestore;
    };
    // These cases also build on each other. The last one deletes its preset, and the name falls
    // back to "Telephone Bandpass", the factory preset loaded two cases earlier, marked because
    // the settings still differ. An ASSERT inside a lambda leaves only that lambda, and the loop
    // body carries on.
    const Case cases[] = {
        { "factory preset", [this] { presets().loadPreset (10); }, "Telephone Bandpass" },
        { "edited factory preset", [this] { presets().loadPreset (10); setPlain ("lpf_freq", 5000.0f); }, "Telephone Bandpass *" },
        { "user preset", [this] { setPlain ("resonance", 0.3f); ASSERT_EQ (presets().saveUserPreset ("Mine"), ""); }, "Mine" },
        { "edited user preset, since deleted", [this] { setPlain ("resonance", 0.3f); ASSERT_EQ (presets().saveUserPreset ("Gone"), ""); setPlain ("resonance", 0.6f); ASSERT_EQ (presets().deleteCurrentUserPreset(), ""); }, "Telephone Bandpass *" },
    };

    for (const auto& c : cases)
    {
        c.perform();
        juce::MemoryBlock state;
        processor->getStateInformation (state);

        // A separate instance is used so that the name can come only from the saved state.
        PelmaraAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (makeHeader (restored)->getShownPresetName(), c.shownAfterRestore) << c.setting;
        // The program number is compared only while a factory preset is current.
        if (! presets().isCurrentPresetUser())
        {
            EXPECT_EQ (restored.getCurrentProgram(), processor->getCurrentProgram()) << c.setting;
        }
        // Values are compared exactly, in their normalised form and by parameter index, so
        // restoring must not shift any of them even slightly.
        for (auto* parameter : processor->getParameters())
            EXPECT_EQ (restored.getParameters()[parameter->getParameterIndex()]->getValue(), parameter->getValue())
                << c.setting;
    }
}

TEST_F (UserPresetTest, StatesOfTodaysBuildReadBothWays)
{
    // A state as today's build writes it: the parameters and nothing else.
    const auto todays = [] (const char* hpfFreq)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (
            *juce::parseXML (
                juce::String (R"(<Parameters><PARAM id="hpf_enabled" value="1.0"/><PARAM id="hpf_freq" value=")")
                + hpfFreq + R"("/><PARAM id="resonance" value="0.0"/></Parameters>)"),
            block);
        return block;
    };

    struct Case
    {
        const char* hpfFreq;
        bool hpfOn;
        const char* shown;
    };
    // The first case swaps the built text for the plain state of a fresh instance, which matches
    // "Default" and carries no mark. The second keeps the text: there is no name in it, so
    // "Default" is shown, and its settings differ, so the mark appears.
    for (const auto& c : { Case { "80.0", false, "Default" }, Case { "450.0", true, "Default *" } })
    {
        PelmaraAudioProcessor restored;
        auto block = todays (c.hpfFreq);
        if (! c.hpfOn)
            block = []
            {
                juce::MemoryBlock b;
                PelmaraAudioProcessor fresh;
                fresh.getPresetManager().saveCurrentStateTo (b);
                return b;
            }();
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (makeHeader (restored)->getShownPresetName(), c.shown) << c.hpfFreq;
    }

    // Today's reader takes a state of this build as it took its own: the name beside the parameters is ignored.
    presets().loadPreset (11);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // Makes sure the name really is in the state; otherwise the check that a plain reader ignores
    // it would prove nothing.
    ASSERT_TRUE (
        juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())->hasAttribute ("presetName"));
    PelmaraAudioProcessor reader;
    reader.getPresetManager().loadStateFrom (state); // the plain reader today's build restores with
    juce::MemoryBlock plainAgain, original;
    // Both sides are written again by the plain writer, so equal blocks mean that the parameters
    // arrived complete. The name staying at "Default" shows that the reader passed over the
    // attribute.
    reader.getPresetManager().saveCurrentStateTo (plainAgain);
    presets().saveCurrentStateTo (original);
    EXPECT_EQ (plainAgain, original);
    EXPECT_EQ (reader.getPresetManager().getCurrentPresetName(), "Default");
}

TEST_F (UserPresetTest, SaveListStepRenameDeleteThroughTheHeader)
{
    presets().loadPreset (4);
    setPlain ("hpf_freq", 321.0f);
    chooseOption (OptionsMenu::savePresetItem, "  My Cut ");
    chooseOption (OptionsMenu::savePresetItem, "telephone BANDPASS"); // a factory name is refused
    // Only the factory name was refused. The name box still shows "My Cut", so a failed save must
    // not change the current preset.
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("factory")) << problems[0];
    EXPECT_EQ (header->getShownPresetName(), "My Cut");
    setPlain ("hpf_freq", 100.0f);
    chooseOption (OptionsMenu::savePresetItem, "Another");

    auto expected = presetList();
    // Twelve factory presets, one separator and two user presets make 15 lines; index 11 is
    // therefore the last factory one.
    EXPECT_EQ (expected.size(), 12 + 1 + 2);
    EXPECT_EQ (expected[11], "Dark Lo-Fi Radio");
    EXPECT_EQ (expected.joinIntoString ("|").fromFirstOccurrenceOf ("Dark Lo-Fi Radio|", false, false),
               "-|Another|My Cut");

    // The chevrons run through the factory presets into the user's and round again.
    header->createPresetMenu().onResult (12);
    juce::StringArray stepped;
    for (int i = 0; i < 4; ++i)
    {
        header->getFocusZone (Zone::preset).keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        stepped.add (header->getShownPresetName());
    }
    EXPECT_EQ (stepped, juce::StringArray ({ "Another", "My Cut", "Default", "Clean Low Cut" }));
    // From "Clean Low Cut", two steps left pass "Default" and wrap round to "My Cut". The 321 read
    // next proves that stepping loads the settings and not just the name.
    header->getFocusZone (Zone::preset).keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    header->getFocusZone (Zone::preset).keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (header->getShownPresetName(), "My Cut");
    EXPECT_FLOAT_EQ (getPlain ("hpf_freq"), 321.0f);

    EXPECT_TRUE (isEnabled (OptionsMenu::renamePresetItem));
    // The refused rename adds the second problem, and "My Cut" stays current for the rename that
    // follows.
    chooseOption (OptionsMenu::renamePresetItem, "Another"); // taken
    EXPECT_EQ (problems.size(), 2);
    chooseOption (OptionsMenu::renamePresetItem, "Low Cut");
    EXPECT_EQ (header->getShownPresetName(), "Low Cut");
    EXPECT_TRUE (presetList().contains ("Low Cut"));
    EXPECT_FALSE (presetList().contains ("My Cut"));

    // Stepping last passed a factory preset at "Default", so that is the name to fall back on. The
    // deleted preset's 321 is still live, hence the mark.
    chooseOption (OptionsMenu::deletePresetItem);
    EXPECT_FALSE (presetList().contains ("Low Cut"));
    EXPECT_EQ (header->getShownPresetName(), "Default *"); // the program the host was told of last, edited
    EXPECT_FALSE (isEnabled (OptionsMenu::renamePresetItem));
    EXPECT_FALSE (isEnabled (OptionsMenu::deletePresetItem));
    EXPECT_EQ (problems.size(), 2);
}

TEST_F (UserPresetTest, AnotherInstanceSeesThePresetAndImportsLoad)
{
    setPlain ("lpf_freq", 4321.0f);
    chooseOption (OptionsMenu::savePresetItem, "Shared");

    // This processor is made after the save and has its own store, so it can know of "Shared" only
    // through the folder on disk.
    PelmaraAudioProcessor second;
    auto secondHeader = makeHeader (second);
    ASSERT_TRUE (secondHeader->createPresetMenu().menu.containsAnyActiveItems());
    secondHeader->createPresetMenu().onResult (Tolvane::PresetMenu::firstUserItem);
    EXPECT_EQ (secondHeader->getShownPresetName(), "Shared");
    // Read through the second instance's own parameter tree, since getPlain belongs to the
    // fixture.
    EXPECT_FLOAT_EQ (second.getParameterTree().getRawParameterValue ("lpf_freq")->load(), 4321.0f);

    // A preset file from elsewhere comes in under its own name, numbered when taken, and is loaded.
    const auto file = presets().getUserPresets().find ("Shared")->file;
    const auto copy = dataHome.getFolder().getChildFile ("elsewhere.pelmarapreset");
    ASSERT_TRUE (file.copyFileTo (copy));
    // Moves the value away from 4321, so that finding it again below proves the import was loaded
    // and not merely listed.
    setPlain ("lpf_freq", 1000.0f);
    chooseOption (OptionsMenu::importPresetItem, {}, copy);
    EXPECT_EQ (header->getShownPresetName(), "Shared 2");
    EXPECT_FLOAT_EQ (getPlain ("lpf_freq"), 4321.0f);

    copy.replaceWithText ("not a preset");
    chooseOption (OptionsMenu::importPresetItem, {}, copy);
    // The unreadable file gives the only problem of the test, so the earlier import went through
    // without one.
    EXPECT_EQ (problems.size(), 1);
}

TEST_F (UserPresetTest, UnreadablePresetFileShowsGreyedAndNothingBreaks)
{
    ASSERT_EQ (presets().saveUserPreset ("Fine"), "");
    // The text breaks off inside a tag, so the file can't be parsed as XML.
    dataHome.getPresetFolder().getChildFile ("broken.pelmarapreset").replaceWithText ("<PelmaraPreset name=");

    const auto lines = presetList();
    EXPECT_TRUE (lines.contains ("Fine"));
    // The notice must come last in the list, after the presets that can be chosen.
    ASSERT_EQ (lines[lines.size() - 1].startsWith ("(grey) Skipped the preset file"), true) << lines[lines.size() - 1];
    EXPECT_TRUE (lines[lines.size() - 1].contains ("broken.pelmarapreset"));

    // Starting at the last factory preset, one step reaches "Fine" and the next wraps to
    // "Default". The broken file is therefore no stop on the way.
    header->createPresetMenu().onResult (12);
    header->getFocusZone (Zone::next).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (header->getShownPresetName(), "Fine");
    header->getFocusZone (Zone::next).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (header->getShownPresetName(), "Default");
}

TEST_F (UserPresetTest, SavingOverAnotherUserPresetAsksFirst)
{
    setPlain ("hpf_freq", 111.0f);
    chooseOption (OptionsMenu::savePresetItem, "First");
    setPlain ("hpf_freq", 222.0f);
    chooseOption (OptionsMenu::savePresetItem, "Second");
    setPlain ("hpf_freq", 333.0f);
    // "Second" is current and names match in any case, so this updates it to 333 with no question.
    chooseOption (OptionsMenu::savePresetItem, "second"); // the preset in the name box: updated without asking
    EXPECT_TRUE (questions.isEmpty());

    // Reads a stored value by loading it into the live processor, so each call overwrites the
    // current settings. That is why the frequency is set again before the next save.
    const auto savedHpf = [this] (const char* name)
    {
        presets().loadStateFrom (presets().getUserPresets().find (name)->state);
        return getPlain ("hpf_freq");
    };

    // Asks because "First" is not the current preset. The question quotes the stored spelling
    // rather than the typed one, and with the answer no the file keeps its 111.
    chooseOption (OptionsMenu::savePresetItem, "FIRST");
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].contains ("\"First\"")) << questions[0];
    EXPECT_FLOAT_EQ (savedHpf ("First"), 111.0f);

    // With consent the same save goes through: "First" becomes current and holds 444, while
    // "Second" keeps 333, so only the chosen preset was replaced.
    replaceAnswer = true;
    setPlain ("hpf_freq", 444.0f);
    chooseOption (OptionsMenu::savePresetItem, "First");
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (header->getShownPresetName(), "First");
    EXPECT_FLOAT_EQ (savedHpf ("First"), 444.0f);
    EXPECT_FLOAT_EQ (savedHpf ("Second"), 333.0f);
}
} // namespace
