/*
 * Tests undo and redo by making edits the way a user or a host would and comparing the visible
 * state before and after. The fixture owns a header without an editor, and its helpers press
 * header zones, pick menu items and drag parameters inside gestures; two tests build a whole
 * editor for keys and real mouse events. HostView listens to the parameters meanwhile, to show
 * that changes reach the host inside gestures.
 */
#include "support/PresetFolder.h"
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "ui/HeaderComponent.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::HeaderComponent;
using Tolvane::OptionsMenu;
using Zone = Tolvane::HeaderComponent::Zone;

/** Counts what the host would see of every parameter: value changes, and those made outside a gesture. */
class HostView final : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with each parameter and keeps a reference to the processor for the destructor, so
    // the processor must outlive this object.
    explicit HostView (juce::AudioProcessor& owner) : processor (owner)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostView() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    int changes = 0, changesOutsideGestures = 0;

private:
    void parameterValueChanged (int index, float) override
    {
        ++changes;
        // Gestures are tracked per parameter: one open on another parameter does not excuse a
        // change to this one.
        if (openGestures[(size_t) index] == 0)
            ++changesOutsideGestures;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        openGestures[(size_t) index] += starting ? 1 : -1;
    }

    juce::AudioProcessor& processor;
    // Indexed by parameter index without a check, so the processor may have at most 32 parameters
    // for this listener to work.
    std::array<int, 32> openGestures {};
};

class EditHistoryTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        header = std::make_unique<HeaderComponent> (tree(), processor->getPresetManager(), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
        header->setSize (743, 36);
    }

    void TearDown() override
    {
        // Goes before the fixture's own clean-up, because the header was built on the processor's
        // parameter tree and preset manager.
        header.reset();
        ProcessorFixture::TearDown();
    }

    Tolvane::EditHistory& history() { return processor->getEditHistory(); }

    /** A control's drag: one gesture over several values, as a knob or the graph sends them. */
    void drag (const char* id, std::initializer_list<float> plainValues)
    {
        auto* parameter = tree().getParameter (id);
        parameter->beginChangeGesture();
        for (auto value : plainValues)
            setPlain (id, value);
        parameter->endChangeGesture();
    }

    void press (Zone zone)
    {
        // Calls the handler directly with a made-up event at the zone's centre, so no window or
        // display is needed.
        header->mouseDown (Tolvane::Testing::makeMouseEvent (*header, header->getArea (zone).getCentre()));
    }

    // Builds the menu and reports the item as chosen without showing anything.
    void option (int item) { header->createOptionsMenu().onResult (item); }

    /** What the user sees: the name box, the slot and the parameters. */
    juce::String look()
    {
        juce::String text = header->getShownPresetName() + " | "
                            + juce::String (processor->getPresetManager().getActiveSlot());
        // Values are the normalised ones to four decimals, so two states that differ by less than
        // that can look the same.
        for (auto* parameter : processor->getParameters())
            text << " " << juce::String (parameter->getValue(), 4);
        return text;
    }

    // Gives the item's text, with " (grey)" added when it is disabled, or an empty string when no
    // item has that id.
    juce::String menuText (int item)
    {
        // Held in a variable because the iterator refers to the menu and does not copy it.
        auto menu = header->createOptionsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
            if (it.getItem().itemID == item)
                return it.getItem().text + (it.getItem().isEnabled ? "" : " (grey)");
        return {};
    }

    Tolvane::Testing::ScratchDataHome dataHome;
    std::unique_ptr<HeaderComponent> header;
};

TEST_F (EditHistoryTest, UndoAndRedoRetraceEveryKindOfStep)
{
    struct Case
    {
        const char* step;
        std::function<void()> perform;
        const char* undoName;
    };
    // The cases run in this order on one processor, each starting from what the last one left, so
    // moving or removing one changes the starting point of those after it.
    const Case cases[] = {
        { "drag", [this] { drag ("hpf_freq", { 100.0f, 200.0f, 300.0f }); }, "HPF Frequency" },
        { "typed value", [this] { drag ("resonance", { 0.5f }); }, "Resonance" },
        { "preset from the list", [this] { header->createPresetMenu().onResult (11); }, "Preset Change" },
        { "chevron", [this] { press (Zone::next); }, "Preset Change" },
        { "arrow key on the name",
          [this] { header->getFocusZone (Zone::preset).keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); },
          "Preset Change" },
        { "edit in A", [this] { drag ("lpf_freq", { 5000.0f }); }, "LPF Frequency" },
        { "switch to B", [this] { press (Zone::slotB); }, "A/B Switch" },
        { "bypass", [this] { press (Zone::bypass); }, "Bypass" },
        { "copy A to B", [this] { option (OptionsMenu::copyAToBItem); }, "Copy A to B" },
        { "reset", [this] { option (OptionsMenu::resetItem); }, "Reset" },
    };

    EXPECT_EQ (menuText (OptionsMenu::undoItem), "Undo (grey)");
    EXPECT_EQ (menuText (OptionsMenu::redoItem), "Redo (grey)");

    // Holds one entry more than there are cases: looks[0] is the state before the first step and
    // looks[i + 1] the state after case i.
    juce::StringArray looks { look() };
    for (const auto& c : cases)
    {
        c.perform();
        looks.add (look());
        // A step that changed nothing visible would make the later check of its undo pass without
        // proving anything.
        ASSERT_NE (looks[looks.size() - 1], looks[looks.size() - 2]) << c.step << " changed nothing";
        EXPECT_EQ (menuText (OptionsMenu::undoItem), juce::String ("Undo ") + c.undoName) << c.step;
    }

    // Made after the steps, so it counts what undo and redo send and nothing the steps sent.
    HostView host (*processor);
    // Walks backwards from the last case. With ten cases the first undo takes back case 9, the
    // reset, and must show looks[9], the state after the copy.
    for (int i = (int) std::size (cases); --i >= 0;)
    {
        option (OptionsMenu::undoItem);
        EXPECT_EQ (look(), looks[i]) << "undo of " << cases[i].step;
        EXPECT_EQ (menuText (OptionsMenu::redoItem), juce::String ("Redo ") + cases[i].undoName);
    }
    EXPECT_EQ (menuText (OptionsMenu::undoItem), "Undo (grey)");

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        option (OptionsMenu::redoItem);
        EXPECT_EQ (look(), looks[(int) i + 1]) << "redo of " << cases[i].step;
    }

    // Makes sure the listener was reached at all, without which the zero below would mean nothing.
    EXPECT_GT (host.changes, 0);
    EXPECT_EQ (host.changesOutsideGestures, 0) << "an undo or redo reached the host outside a gesture";
}

TEST_F (EditHistoryTest, TheHostsOwnChangesNeverEnterTheHistory)
{
    drag ("hpf_freq", { 500.0f });

    setPlain ("resonance", 0.7f); // automation: no gesture
    processor->setCurrentProgram (3);
    // Neither the plain value change nor the program change has become a step, so the drag is
    // still what undo would take back.
    EXPECT_EQ (history().getUndoName(), "HPF Frequency");

    // Undo takes back only what the step changed: the host's later values stay.
    history().undo();
    // The drag started from 80, and the undo returns there although the program was changed in
    // between.
    EXPECT_FLOAT_EQ (getPlain ("hpf_freq"), 80.0f);
    // The program change replaced the 0.7 set before it, so the preset's own value is the one that
    // must survive the undo.
    EXPECT_FLOAT_EQ (getPlain ("resonance"), processor->getPresetManager().getPreset (3).valueFor ("resonance", -1.0f));
    EXPECT_FALSE (history().canUndo());

    // A state the host restores replaces what the steps were made on.
    history().redo();
    drag ("lpf_freq", { 900.0f });
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // Restores exactly what was just saved, so no value needs to change; both directions of the
    // history must still be emptied.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (history().canRedo());
}

TEST_F (EditHistoryTest, AWheelRunIsOneStepAndAKeyPressEach)
{
    // Each wheel notch is a gesture of its own; the editor tells the history when a wheel event is over.
    for (auto value : { 0.1f, 0.2f, 0.3f })
    {
        drag ("resonance", { value });
        // Has to follow the notch's gesture, since it joins a step that already exists. The key
        // press below gets no such call, which keeps it apart from the wheel run after it.
        history().joinWheelRun();
    }
    drag ("hpf_curve", { 0.4f }); // a key press: a step of its own
    for (auto value : { 0.5f, 0.6f })
    {
        drag ("hpf_curve", { value });
        history().joinWheelRun();
    }

    // Six gestures have become three steps. The first undo takes the curve from 0.6 to 0.4, the
    // second from 0.4 to 0, and the third takes resonance from 0.3 to 0.
    history().undo();
    EXPECT_FLOAT_EQ (getPlain ("hpf_curve"), 0.4f);
    history().undo();
    EXPECT_FLOAT_EQ (getPlain ("hpf_curve"), 0.0f);
    history().undo();
    EXPECT_FLOAT_EQ (getPlain ("resonance"), 0.0f);
    EXPECT_FALSE (history().canUndo());
}

TEST_F (EditHistoryTest, KeepsAtLeastAHundredSteps)
{
    // The values run from 21 to 170 and each differs from the one before, so no drag is an empty
    // step.
    for (int i = 1; i <= 150; ++i)
        drag ("hpf_freq", { 20.0f + (float) i });

    int undone = 0;
    // The loop ends when undo reports that nothing is left.
    while (history().undo())
        ++undone;

    EXPECT_GE (undone, 150);
    EXPECT_FLOAT_EQ (getPlain ("hpf_freq"), 80.0f);
}

TEST_F (EditHistoryTest, EditorKeysUndoAndRedo)
{
    PelmaraAudioProcessorEditor editor (*processor);
    drag ("hpf_freq", { 1000.0f });
    drag ("hpf_freq", { 2000.0f });

    struct Case
    {
        juce::KeyPress key;
        float expected;
    };
    const auto ctrl    = juce::ModifierKeys::ctrlModifier;
    // The rows depend on each other: two undos go from 2000 to 1000 to 80, then two redos return
    // to 2000. The last row expects the key to be taken even though it changes nothing.
    const Case cases[] = {
        { juce::KeyPress ('z', ctrl, 0), 1000.0f },
        { juce::KeyPress ('z', ctrl, 0), 80.0f },
        { juce::KeyPress ('Z', ctrl | juce::ModifierKeys::shiftModifier, 0), 1000.0f },
        { juce::KeyPress ('y', ctrl, 0), 2000.0f },
        { juce::KeyPress ('y', ctrl, 0), 2000.0f }, // nothing left to redo
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (editor.keyPressed (c.key)) << c.key.getTextDescription();
        EXPECT_NEAR (getPlain ("hpf_freq"), c.expected, 0.01f) << c.key.getTextDescription();
    }

    // Without Ctrl the key is not the editor's, so it must be passed on.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('z', 0, 'z')));
}

TEST_F (EditHistoryTest, OnScreenAWheelRunAndAClickAreOneStepEachInsideGestures)
{
    using Tolvane::Testing::OnScreen;
    if (! OnScreen::available())
        GTEST_SKIP() << "needs a display";

    PelmaraAudioProcessorEditor editor (*processor);
    OnScreen window (editor);
    // Declared last and so destroyed first, while the processor it listens to and the controls
    // still exist.
    HostView host (*processor);

    auto& knob  = editor.getResonanceKnob().getSlider();
    auto& box   = editor.getHighPassSection().getFrequencyBox();
    auto& badge = editor.getLevelMatchBadge();

    for (int i = 0; i < 4; ++i)
        window.wheel (knob, knob.getLocalBounds().getCentre().toFloat(), 0.2f);
    const auto resonance = getPlain ("resonance");
    for (int i = 0; i < 3; ++i)
        window.wheel (box, box.getLocalBounds().getCentre().toFloat(), 0.2f);
    const auto hpfFreq = getPlain ("hpf_freq");
    window.click (badge, badge.getSwitchBounds().getCentre());

    // Proves that the events moved the controls. Otherwise the undo checks below would find the
    // starting values without any undo at work.
    ASSERT_GT (resonance, 0.0f);
    ASSERT_GT (hpfFreq, 80.0f);
    ASSERT_GT (getPlain ("levelMatch"), 0.5f);
    EXPECT_EQ (host.changesOutsideGestures, 0) << "a control reached the host outside a gesture";

    // Newest step first, the order in which undo takes them back. Eight input events, four
    // notches, three notches and a click, must have made just these three steps.
    const struct
    {
        const char* step;
        const char* id;
        float before;
    } steps[] = { { "level match click", "levelMatch", 0.0f },
                  { "box wheel run", "hpf_freq", 80.0f },
                  { "knob wheel run", "resonance", 0.0f } };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (history().undo()) << step.step;
        EXPECT_FLOAT_EQ (getPlain (step.id), step.before) << step.step;
    }
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (host.changesOutsideGestures, 0) << "an undo reached the host outside a gesture";
}
} // namespace
