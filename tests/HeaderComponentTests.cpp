/*
 * Drives a HeaderComponent with made-up mouse events and menu results, then reads the outcome from
 * the processor and its preset manager. The fixture wires the header's callbacks to a real
 * processor and records link reports, opened addresses, and the preset index and slot seen at the
 * moment delta monitoring is switched. Most tests aim a mouse-down at the centre of a zone, while
 * menus are built but not shown, their choices being passed straight to onResult. The header must
 * exist only while the processor does, so set-up and tear-down run in opposite orders.
 */
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "core/ParameterTable.h"
#include "ui/HeaderComponent.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::HeaderComponent;
using Zone = Tolvane::HeaderComponent::Zone;
using Tolvane::Testing::makeMouseEvent;

/** A header at the editor's minimum width (743 x 36, design scale 0.5), wired to a processor as the editor does. */
class HeaderComponentTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the header's constructor arguments already go
        // through processor.
        ProcessorFixture::SetUp();
        header = std::make_unique<HeaderComponent> (
            tree(), processor->getPresetManager(), [this] (bool linked) { linkReports.add (linked); },
            [this] (bool on) { processor->setOversampling2x (on); }, [this] { return processor->isOversampling2x(); },
            [this] (bool on)
            {
            // Both values are read before the processor is told, so a test can see which preset
            // and slot were current when the header switched delta. Reading them afterwards would
            // no longer prove the order.
            presetIndexAtDeltaChange = presets().getCurrentPresetIndex();
            slotAtDeltaChange        = presets().getActiveSlot();
            processor->setDeltaMonitoring (on);
            },
            [this] { return processor->isDeltaMonitoring(); });
        // Collects the address as text, so a click on the logo is counted here and can be compared
        // with the About text.
        header->websiteOpener = [this] (const juce::URL& url) { openedUrls.add (url.toString (false)); };
        // The areas expected in ZonesAtMinimumWidth hold for this size only; a change here means
        // working them out again.
        header->setSize (743, 36);
    }

    void TearDown() override
    {
        // The header's callbacks use processor, so it is destroyed before the base fixture takes
        // its own objects down.
        header.reset();
        ProcessorFixture::TearDown();
    }

    Tolvane::PresetManager& presets() { return processor->getPresetManager(); }

    void press (Zone zone, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A mouse-down is enough for the buttons, which act on the press. The logo is different:
        // it waits for the release, so its test sends the whole gesture itself.
        header->mouseDown (makeMouseEvent (*header, header->getArea (zone).getCentre(), mods));
    }

    bool bypassed() { return getPlain ("bypass") > 0.5f; }

    std::unique_ptr<HeaderComponent> header;
    juce::Array<bool> linkReports;
    juce::StringArray openedUrls;
    // Starts at a value that is no preset index, so the first case that compares it cannot pass
    // unless the delta callback has run.
    int presetIndexAtDeltaChange = -1;
    int slotAtDeltaChange        = -1;
};

TEST_F (HeaderComponentTest, ZonesAtMinimumWidth)
{
    struct Case
    {
        Zone zone;
        juce::Rectangle<float> area;
    };
    // The preset box spans both chevrons: it runs from x = 246, the left edge of previous, to 246
    // + 249 = 495, which is also 468 + 27, the right edge of next. A point on a chevron therefore
    // lies in two zones, and the chevron has to win.
    const Case cases[] = {
        { Zone::logo, { 17.0f, 10.1f, 92.5f, 22.0f } },     { Zone::previous, { 246.0f, 10.0f, 27.0f, 21.0f } },
        { Zone::next, { 468.0f, 10.0f, 27.0f, 21.0f } },    { Zone::preset, { 246.0f, 10.0f, 249.0f, 21.0f } },
        { Zone::delta, { 522.25f, 11.0f, 18.0f, 18.0f } },  { Zone::slotA, { 567.5f, 13.4f, 14.0f, 14.0f } },
        { Zone::slotB, { 589.5f, 13.4f, 14.0f, 14.0f } },   { Zone::link, { 625.25f, 13.5f, 21.0f, 13.0f } },
        { Zone::options, { 668.0f, 10.5f, 19.0f, 19.0f } }, { Zone::bypass, { 707.0f, 10.25f, 19.5f, 19.5f } },
    };

    for (const auto& c : cases)
    {
        const auto area = header->getArea (c.zone);
        EXPECT_NEAR (area.getX(), c.area.getX(), 1.0e-4f) << (int) c.zone;
        EXPECT_NEAR (area.getY(), c.area.getY(), 1.0e-4f) << (int) c.zone;
        EXPECT_NEAR (area.getWidth(), c.area.getWidth(), 1.0e-4f) << (int) c.zone;
        EXPECT_NEAR (area.getHeight(), c.area.getHeight(), 1.0e-4f) << (int) c.zone;
    }
}

TEST_F (HeaderComponentTest, ChevronsStepPresetsWithWrapAround)
{
    const auto last = presets().getNumPresets() - 1;

    // The processor starts on preset 0, so one step back has to wrap to the last preset, and the
    // step forward after it wraps to 0 again.
    press (Zone::previous);
    EXPECT_EQ (presets().getCurrentPresetIndex(), last);
    EXPECT_EQ (presets().getPresetName (presets().getCurrentPresetIndex()), presets().getPreset (last).name);

    press (Zone::next);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 0);

    // A press just inside the name box's chevron ends steps too, rather than opening the list.
    header->mouseDown (makeMouseEvent (*header, header->getArea (Zone::next).getTopRight().translated (-0.5f, 0.5f)));
    // The point pressed is (494.5, 10.5), half a pixel inside the corner that next shares with the
    // preset box. Moving from 0 to 1 shows that the press was taken as a step.
    EXPECT_EQ (presets().getCurrentPresetIndex(), 1);
}

TEST_F (HeaderComponentTest, PresetChangesAndSlotPressesReleaseDeltaFirst)
{
    struct Case
    {
        const char* action;
        std::function<void()> perform;
    };
    // The cases run in this order on one processor, each starting where the one before ended. The
    // last one presses A while A is already active: no slot changes, yet delta must still be
    // released.
    const Case cases[] = {
        { "previous", [this] { press (Zone::previous); } },
        { "next", [this] { press (Zone::next); } },
        { "preset from the list", [this] { header->createPresetMenu().onResult (5); } },
        { "B", [this] { press (Zone::slotB); } },
        { "A", [this] { press (Zone::slotA); } },
        { "active slot A again", [this] { press (Zone::slotA); } },
    };

    for (const auto& c : cases)
    {
        const auto indexBefore = presets().getCurrentPresetIndex();
        const auto slotBefore  = presets().getActiveSlot();
        // Set on the processor directly and not through the header, so the recorded index and slot
        // change only when the header itself releases delta.
        processor->setDeltaMonitoring (true);
        ASSERT_TRUE (processor->isDeltaMonitoring());

        c.perform();

        EXPECT_FALSE (processor->isDeltaMonitoring()) << c.action;
        EXPECT_EQ (presetIndexAtDeltaChange, indexBefore) << c.action << ": delta released after the preset change";
        EXPECT_EQ (slotAtDeltaChange, slotBefore) << c.action << ": delta released after the slot change";
    }

    EXPECT_EQ (presets().getActiveSlot(), 0);
}

TEST_F (HeaderComponentTest, SlotPressSelectsThatSlotOnly)
{
    press (Zone::slotB);
    EXPECT_EQ (presets().getActiveSlot(), 1);
    press (Zone::slotB);
    EXPECT_EQ (presets().getActiveSlot(), 1) << "pressing the active slot does not toggle back";
    press (Zone::slotA);
    EXPECT_EQ (presets().getActiveSlot(), 0);
}

TEST_F (HeaderComponentTest, BypassPressSwitchesDeltaOff)
{
    processor->setDeltaMonitoring (true);

    press (Zone::bypass);
    EXPECT_TRUE (bypassed());
    EXPECT_FALSE (processor->isDeltaMonitoring());

    // While bypassed the processor refuses delta monitoring, so the button stays unlit.
    press (Zone::delta);
    EXPECT_FALSE (processor->isDeltaMonitoring());

    press (Zone::bypass);
    EXPECT_FALSE (bypassed());
    // Lifting the bypass does not bring delta back: this press turns it on, which a toggle could
    // not do if it were on already.
    press (Zone::delta);
    EXPECT_TRUE (processor->isDeltaMonitoring());
    press (Zone::delta);
    EXPECT_FALSE (processor->isDeltaMonitoring());
}

TEST_F (HeaderComponentTest, TimerSwitchesDeltaOffWhenBypassComesFromElsewhere)
{
    processor->setDeltaMonitoring (true);
    setPlain ("bypass", 1.0f); // host automation or a restored slot

    // Called by hand, so the test needs neither a running message loop nor a wait.
    header->timerCallback();

    EXPECT_FALSE (processor->isDeltaMonitoring());
}

TEST_F (HeaderComponentTest, LinkToggleReportsEachPress)
{
    press (Zone::link);
    press (Zone::link);

    // Link starts off, so two presses report true and then false, and the header is left unlinked.
    EXPECT_EQ (linkReports, juce::Array<bool> ({ true, false }));
    EXPECT_FALSE (header->isLinkEnabled());
}

TEST_F (HeaderComponentTest, OversamplingItemTogglesRelativeToTheTickShownAtOpening)
{
    struct Case
    {
        bool onWhenOpened;
        bool onWhenChosen;
        bool expected;
    };
    // The expected value is the inverse of onWhenOpened in every row; onWhenChosen must have no
    // influence. An item that flipped the current state instead would fail the last two rows.
    const Case cases[] = {
        { false, false, true },
        { true, true, false },
        { false, true, true }, // switched on elsewhere while the menu was open: the item still means "on"
        { true, false, false },
    };

    for (const auto& c : cases)
    {
        processor->setOversampling2x (c.onWhenOpened);
        auto menu = header->createOptionsMenu();

        bool tickShown = false;
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
            if (it.getItem().itemID == 2)
                tickShown = it.getItem().isTicked;
        EXPECT_EQ (tickShown, c.onWhenOpened);

        processor->setOversampling2x (c.onWhenChosen);
        menu.onResult (2);
        EXPECT_EQ (processor->isOversampling2x(), c.expected) << c.onWhenOpened << c.onWhenChosen;
    }
}

TEST_F (HeaderComponentTest, SaturationItemTogglesTheSwitchAndGatesTheOversamplingItem)
{
    auto& saturation = *processor->getParameterTree().getParameter ("saturation");

    for (const auto onWhenOpened : { true, false })
    {
        saturation.setValueNotifyingHost (onWhenOpened ? 1.0f : 0.0f);
        auto menu = header->createOptionsMenu();

        // Both flags start as the opposite of what is expected, so an item missing from the menu
        // fails the test rather than passing unnoticed.
        auto saturationTicked = ! onWhenOpened, oversamplingEnabled = ! onWhenOpened;
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
        {
            if (it.getItem().text == "Saturation (tanh)")
            {
                saturationTicked = it.getItem().isTicked;
                menu.onResult (it.getItem().itemID);
            }
            // The menu was built before the choice above flipped the parameter, so this still
            // shows the state at opening.
            if (it.getItem().itemID == 2)
                oversamplingEnabled = it.getItem().isEnabled;
        }

        EXPECT_EQ (saturationTicked, onWhenOpened);
        EXPECT_EQ (oversamplingEnabled, onWhenOpened); // without saturation nothing is oversampled
        EXPECT_EQ (saturation.getValue() > 0.5f, ! onWhenOpened);
    }
}

TEST_F (HeaderComponentTest, DismissedMenusChangeNothing)
{
    presets().loadPreset (3);
    processor->setDeltaMonitoring (true);
    juce::MemoryBlock before;
    presets().saveCurrentStateTo (before);

    // A JUCE popup menu reports 0 when it is closed without a choice, so real items need non-zero
    // ids.
    header->createPresetMenu().onResult (0);
    header->createOptionsMenu().onResult (0);

    juce::MemoryBlock after;
    presets().saveCurrentStateTo (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 3);
    EXPECT_TRUE (processor->isDeltaMonitoring());
}

TEST_F (HeaderComponentTest, OptionsChooseThePhaseModeAndShowLinearPhasesLatency)
{
    // An id that is not in the menu gives a default item, with no tick and an empty text, so the
    // checks below fail cleanly.
    auto itemFor = [] (const Tolvane::HeaderMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu.menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem();
        return juce::PopupMenu::Item();
    };
    const auto* mode = processor->getParameterTree().getRawParameterValue (Tolvane::ParameterIDs::phaseMode);

    auto menu = header->createOptionsMenu();
    EXPECT_TRUE (itemFor (menu, Tolvane::OptionsMenu::zeroLatencyItem).isTicked);
    EXPECT_EQ (itemFor (menu, Tolvane::OptionsMenu::linearPhaseItem).text, "Linear Phase (1536 ms latency)");
    menu.onResult (Tolvane::OptionsMenu::linearPhaseItem);
    EXPECT_EQ (mode->load(), 1.0f);

    // Ticks are fixed when a menu is built, so a second menu is needed to see the new mode.
    menu = header->createOptionsMenu();
    EXPECT_TRUE (itemFor (menu, Tolvane::OptionsMenu::linearPhaseItem).isTicked);
    menu.onResult (Tolvane::OptionsMenu::zeroLatencyItem);
    EXPECT_EQ (mode->load(), 0.0f);

    // 1536 ms at 96 kHz is 147456 samples. Half as many, 73728, last 73728 / 44100 = 1.6718 s,
    // shown rounded as 1672 ms.
    EXPECT_EQ (Tolvane::OptionsMenu::getLinearPhaseText (96000.0), "Linear Phase (1536 ms latency)");
    EXPECT_EQ (Tolvane::OptionsMenu::getLinearPhaseText (44100.0), "Linear Phase (1672 ms latency)");
}

TEST_F (HeaderComponentTest, OptionsResetAndCopy)
{
    // Another preset is loaded first, since a reset from preset 0 to preset 0 would prove nothing.
    presets().loadPreset (4);
    header->createOptionsMenu().onResult (1);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 0);

    presets().loadPreset (6);
    header->createOptionsMenu().onResult (3);
    EXPECT_EQ (presets().getSlot (0), presets().getSlot (1));
}

TEST_F (HeaderComponentTest, LogoOpensWebsiteOnlyOnACleanLeftClick)
{
    struct Case
    {
        const char* gesture;
        juce::ModifierKeys mods;
        juce::Point<float> dragBy;
        bool releaseInside;
        bool opens;
    };
    const auto left    = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right   = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const Case cases[] = {
        { "left click", left, {}, true, true },
        { "right click", right, {}, true, false },
        { "drag of 8 pixels", left, { 8.0f, 0.0f }, true, false },
        { "release outside", left, {}, false, false },
    };

    for (const auto& c : cases)
    {
        openedUrls.clear();
        const auto start = header->getArea (Zone::logo).getCentre();
        header->mouseDown (makeMouseEvent (*header, start, c.mods));
        if (! c.dragBy.isOrigin())
        {
            // The pointer goes 8 pixels away and comes back before the release, so start and end
            // are the same point. Only a header that remembers the drag can refuse this click.
            header->mouseDrag (makeMouseEvent (*header, start + c.dragBy, c.mods, start, true));
            header->mouseDrag (makeMouseEvent (*header, start, c.mods, start, true));
        }
        // (400, 2) lies well outside the logo, which covers x from 17 to 109.5 and y from 10.1 to
        // 32.1.
        const auto end = c.releaseInside ? start : juce::Point<float> (400.0f, 2.0f);
        header->mouseUp (makeMouseEvent (*header, end, c.mods, start, ! c.dragBy.isOrigin()));

        EXPECT_EQ (openedUrls.size(), c.opens ? 1 : 0) << c.gesture;
    }

    // The About box names the same address the logo opens.
    openedUrls.clear();
    const auto logo = header->getArea (Zone::logo).getCentre();
    header->mouseDown (makeMouseEvent (*header, logo));
    header->mouseUp (makeMouseEvent (*header, logo));
    ASSERT_EQ (openedUrls.size(), 1);
    // The line breaks on both sides make the whole line match, so a longer address that merely
    // starts the same way would fail.
    EXPECT_TRUE (HeaderComponent::getAboutMessage().contains ("\nWebsite: " + openedUrls[0] + "\n"));
    EXPECT_TRUE (
        HeaderComponent::getAboutMessage().startsWith ("PELMARA v1.0.9\nProfessional Precision Audio Filter\n"));
}
} // namespace
