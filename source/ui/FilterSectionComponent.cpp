/*
 * Builds one filter's control panel and the frequency box inside it. The panel looks up its
 * filter's parameter IDs once and hands them out: the switch and the two combo boxes reach their
 * parameters through attachments, while the frequency box reads and writes its own. The box's
 * edits pass through writeValue, and a changed parameter comes back through parameterChanged,
 * which only asks for a repaint. A drag spans mouseDown, mouseDrag and mouseUp, which share
 * dragStartValue, dragging and dragGesture; a release without a drag can open the list instead.
 */
#include "FilterSectionComponent.h"

#include "Colors.h"
#include "InterFont.h"
#include "KeyboardControl.h"
#include "core/ParameterTable.h"
#include "core/ParameterText.h"

#include <cmath>

namespace Tolvane
{
namespace
{
/** The parameters one filter's panel controls. */
struct SectionParameterIDs
{
    const char* enabled;
    const char* frequency;
    const char* slope;
    const char* placement;
};

// Any type other than LowPass gets the high-pass set, the same test the panel's constructor and
// paint use, so the three have to change together if a type is added.
SectionParameterIDs parameterIDsFor (FilterSectionComponent::FilterType type)
{
    namespace ID = ParameterIDs;

    if (type == FilterSectionComponent::FilterType::LowPass)
        return { ID::lpfEnabled, ID::lpfFreq, ID::lpfSlope, ID::lpfPlacement };

    return { ID::hpfEnabled, ID::hpfFreq, ID::hpfSlope, ID::hpfPlacement };
}

// The factor compounds per pixel, so equal mouse travel gives equal ratios: about 139 pixels
// double or halve the frequency anywhere in the range.
constexpr float dragFactorPerPixel = 1.005f;
// The wheel factors multiply the current value: 1000 goes to 1050 on a step up and to 950 on a
// step down.
constexpr float wheelUpFactor      = 1.05f;
constexpr float wheelDownFactor    = 0.95f;
} // namespace

//==============================================================================
FrequencySelectorBox::FrequencySelectorBox (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                            bool highPass)
    : parameters (tree),
      parameterID (id),
      isHighPass (highPass)
{
    // The tree keeps a plain pointer to this listener, so the destructor has to remove it with the
    // same ID.
    parameters.addParameterListener (parameterID, this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    makeKeyboardControl (*this);
}

FrequencySelectorBox::~FrequencySelectorBox()
{
    // A box destroyed in the middle of a drag still owes the host the end of its gesture.
    endDragGesture();
    parameters.removeParameterListener (parameterID, this);
}

// The lists are built once and live until the program ends, so the returned reference stays valid.
// An entry's position also fixes its menu ID, which is its index plus one.
const std::vector<float>& FrequencySelectorBox::getFrequencyList (bool highPass)
{
    // The high-pass list is dense in the bass, the low-pass list in the treble.
    static const std::vector<float> highPassList { 20,  30,   40,   50,   60,   80,   100,  150,   200,   300,  500,
                                                   800, 1000, 1500, 2000, 3000, 5000, 8000, 10000, 15000, 20000 };
    static const std::vector<float> lowPassList { 20,   50,   80,   100,  200,  300,   500,   800,   1000,  1500,  2000,
                                                  3000, 4000, 5000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000 };
    return highPass ? highPassList : lowPassList;
}

float FrequencySelectorBox::getCurrentValue() const
{
    // The raw value is in the parameter's own units, not 0 to 1, so it compares directly with the
    // list entries.
    if (auto* raw = parameters.getRawParameterValue (parameterID))
        return raw->load();

    // Reached only when the tree has no such parameter: the value is then the one from the last
    // press, or 100 before any press.
    return dragStartValue;
}

// Sends a value in plain units to the host. It opens no gesture itself, so each caller wraps it in
// a begin and an end.
void FrequencySelectorBox::writeValue (float plainValue)
{
    auto* parameter = parameters.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    // The host takes 0 to 1. Clamping comes before the conversion, so a drag or step past either
    // end stops at the limit.
    const auto range = parameters.getParameterRange (parameterID);
    parameter->setValueNotifyingHost (range.convertTo0to1 (juce::jlimit (range.start, range.end, plainValue)));
}

int FrequencySelectorBox::getClosestEntryIndex() const
{
    const auto& list   = getFrequencyList (isHighPass);
    const auto current = getCurrentValue();
    auto closest       = 0;

    // Distance is measured in plain units, not as a ratio. The strict comparison keeps the earlier
    // entry on a tie: 25 is 5 away from both 20 and 30 in the high-pass list, and index 0 wins.
    for (size_t i = 1; i < list.size(); ++i)
        if (std::abs (list[i] - current) < std::abs (list[(size_t) closest] - current))
            closest = (int) i;

    return closest;
}

juce::PopupMenu FrequencySelectorBox::createFrequencyMenu() const
{
    const auto& list     = getFrequencyList (isHighPass);
    const auto current   = getCurrentValue();
    const auto closest   = getClosestEntryIndex();
    const auto nearest   = list[(size_t) closest];
    // An entry is ticked only when the value is within 5 % of it. In the high-pass list 1040 ticks
    // 1000, but 1200 ticks nothing, although 1000 is still the nearest entry.
    const auto tolerance = juce::jmax (nearest * 0.05f, 1.0f);
    const auto tickIt    = std::abs (nearest - current) <= tolerance;

    juce::PopupMenu menu;

    // IDs start at 1 because the framework reports 0 when a menu is dismissed without a choice.
    for (size_t i = 0; i < list.size(); ++i)
        menu.addItem ((int) i + 1, ParameterText::frequencyText (list[i]), true, tickIt && (int) i == closest);

    return menu;
}

void FrequencySelectorBox::showFrequencyMenu (juce::Component* parent)
{
    auto menu = createFrequencyMenu();
    // The menu is not a child of this box and would not take on its look by itself.
    // fittingItemHeight measures rows with the same look, so the two must agree.
    menu.setLookAndFeel (&getLookAndFeel());

    const auto closestId = getClosestEntryIndex() + 1;
    const auto options   = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withItemThatMustBeVisible (closestId)
                             .withInitiallySelectedItem (closestId)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (fittingItemHeight (menu.getNumItems()))
                             .withParentComponent (parent);

    // The menu answers later, when the editor may already be closed; the safe pointer then reads
    // as null. The callback also owns its copy of the list.
    juce::Component::SafePointer<FrequencySelectorBox> safeThis (this);
    const auto list = getFrequencyList (isHighPass);

    menu.showMenuAsync (options,
                        [safeThis, list] (int result)
                        {
        // Zero is a dismissed menu. The bounds also protect the index below, where result 1 stands
        // for entry 0.
        if (safeThis == nullptr || result < 1 || result > (int) list.size())
            return;

        // The list can be worked from the keyboard too; the choice is one gesture for the host.
        auto* parameter = safeThis->parameters.getParameter (safeThis->parameterID);

        if (parameter != nullptr)
            parameter->beginChangeGesture();

        safeThis->writeValue (list[(size_t) result - 1]);

        if (parameter != nullptr)
            parameter->endChangeGesture();
    });
}

// Returns the row height to ask for, between 16 and menuItemHeight, so that the whole list fits on
// the larger side of the box where possible. Below 16 the rows shrink no further and the menu
// scrolls.
int FrequencySelectorBox::fittingItemHeight (int numItems) const
{
    // The rows grow with the editor's menu font; a list too tall for the room above or below the box
    // would scroll its entries out of sight, so the rows give up their spacing first.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());

    // With no display there is no room to measure, and an empty menu would divide by zero below.
    if (display == nullptr || numItems <= 0)
        return menuItemHeight;

    // How much taller than asked the look-and-feel makes each row.
    auto& menuLook = getLookAndFeel();
    int idealWidth = 0, idealHeight = 0;
    menuLook.getIdealPopupMenuItemSize ("20 Hz", false, menuItemHeight, idealWidth, idealHeight);

    // The extra height is measured once at the standard height and taken to be the same for
    // smaller rows.
    const auto growth = idealHeight - menuItemHeight;
    const auto screen = display->userArea;
    const auto box    = getScreenBounds();
    const auto room   = juce::jmax (box.getY() - screen.getY(), screen.getBottom() - box.getBottom())
                      - 2 * menuLook.getPopupMenuBorderSize() - 30; // 30: the framework's margin to the box
    // With 500 pixels of room, 21 entries and a growth of 4, the division gives 23 and the result
    // is 19. Rounding down keeps the total within the room.
    const auto fitting = room / numItems - growth;

    return juce::jlimit (juce::jmin (menuItemHeight, 16), menuItemHeight, fitting);
}

//==============================================================================
void FrequencySelectorBox::mouseEnter (const juce::MouseEvent&)
{
    // The hover colours are chosen in paint from the mouse position, so entering and leaving each
    // need a repaint.
    repaint();
}

void FrequencySelectorBox::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void FrequencySelectorBox::mouseDown (const juce::MouseEvent&)
{
    if (onInteraction)
        onInteraction();

    // Closes a gesture left open if an earlier press never got its release, before the new press
    // sets its own starting value.
    endDragGesture();
    dragStartValue = getCurrentValue();
}

void FrequencySelectorBox::mouseUp (const juce::MouseEvent& e)
{
    // The list opens on a release that did not drag: opened at the press, it would take the drag's
    // events and could pick whatever entry lay under the mouse when the button came up.
    if (dragging)
    {
        endDragGesture();
        return;
    }

    if (pressOpensMenu (e))
        showFrequencyMenu (nullptr);
}

// Ends the open gesture, if there is one, and clears the drag state. The pointer is reset so that
// a second call, such as the destructor's after a release, sends no second end to the host.
void FrequencySelectorBox::endDragGesture()
{
    if (dragGesture != nullptr)
        dragGesture->endChangeGesture();

    dragGesture = nullptr;
    dragging    = false;
}

// A left click passes only with a count of exactly 1, so a third quick click is ignored as the
// second is.
bool FrequencySelectorBox::pressOpensMenu (const juce::MouseEvent& e)
{
    // The second click of a double-click leaves the menu the first one opened.
    return e.mods.isRightButtonDown() || e.getNumberOfClicks() == 1;
}

void FrequencySelectorBox::mouseDrag (const juce::MouseEvent& e)
{
    if (onInteraction)
        onInteraction();

    if (! dragging)
    {
        // The distance counts in any direction, and exactly 4 pixels is still a click. Once past
        // that, dragging stays true even if the mouse returns to where it started.
        if (e.getDistanceFromDragStart() <= dragThresholdPixels)
            return;

        dragging    = true;
        dragGesture = parameters.getParameter (parameterID);

        if (dragGesture != nullptr)
            dragGesture->beginChangeGesture();
    }

    // Upward movement is negative, hence the sign change. Each event works from the value at the
    // press, so rounding does not build up and returning to the start height restores it: from
    // 1000, 100 pixels up gives about 1647.
    const auto dy = e.getDistanceFromDragStartY();
    writeValue (dragStartValue * std::pow (dragFactorPerPixel, (float) -dy));
}

bool FrequencySelectorBox::keyPressed (const juce::KeyPress& key)
{
    if (isActivationKey (key))
    {
        if (onInteraction)
            onInteraction();

        showFrequencyMenu (nullptr);
        return true;
    }

    const auto step = arrowStep (key);

    // An unused key is reported as not handled, so that a parent component can still act on it.
    if (step == 0)
        return false;

    if (onInteraction)
        onInteraction();

    const auto factor = key.getModifiers().isShiftDown() ? fineFrequencyKeyStep : frequencyKeyStep;

    if (auto* parameter = parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        // Only the sign of the step matters. Dividing by the same factor undoes a multiplication,
        // so Up then Down returns to the starting value unless a limit was hit.
        writeValue (step > 0 ? getCurrentValue() * factor : getCurrentValue() / factor);
        parameter->endChangeGesture();
    }

    return true;
}

void FrequencySelectorBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (onInteraction)
        onInteraction();

    // Each notch is an edit of its own for the host, as a knob's wheel is.
    auto* parameter = parameters.getParameter (parameterID);

    if (parameter != nullptr)
        parameter->beginChangeGesture();

    // Only the sign of the movement is used, so a fast flick changes the value no more per event
    // than a slow turn.
    writeValue (getCurrentValue() * (wheel.deltaY > 0.0f ? wheelUpFactor : wheelDownFactor));

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void FrequencySelectorBox::parameterChanged (const juce::String&, float)
{
    // The new value is not stored, because paint reads the parameter afresh.
    repaintRequest.request();
}

void FrequencySelectorBox::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                      juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    // The design sizes below are multiplied by this scale. Their lower limits keep text, chevron
    // and corners legible in a small editor.
    const auto s       = box.getWidth() / designWidth;
    const auto hovered = isMouseOver (false);
    const auto corner  = juce::jmax (10.0f * s, 5.0f);

    g.setColour (hovered ? Colors::boxFaceHovered : Colors::boxFace);
    g.fillRoundedRectangle (box, corner);
    g.setColour (hovered ? Colors::bluePrimary.withAlpha (0.6f) : Colors::boxOutline);
    g.drawRoundedRectangle (box, corner, 1.2f * s);

    // The gap is the text's left margin and also sets the chevron's place. At a width of 269 the
    // scale is 1: the text spans 19 to 226 and the chevron is centred on 243, so they do not meet.
    const auto gap = (int) juce::jmax (19.0f * s, 10.0f);
    g.setFont (interFont (juce::jmax (26.5f * s, 11.5f)));
    g.setColour (Colors::textLight);
    g.drawText (ParameterText::frequencyText (getCurrentValue()),
                juce::Rectangle<int> (gap, 0, getWidth() - (int) (24.0f * s) - 2 * gap, getHeight()),
                juce::Justification::centredLeft, true);

    const auto m  = juce::jmax (14.0f * s, 10.0f);
    const auto cx = (float) getWidth() - m - (float) gap + m / 2.0f;
    const auto cy = (float) getHeight() / 2.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - 0.42f * m, cy - 0.25f * m);
    chevron.lineTo (cx, cy + 0.25f * m);
    chevron.lineTo (cx + 0.42f * m, cy - 0.25f * m);

    g.setColour (hovered ? Colors::textLight : Colors::textMuted);
    g.strokePath (chevron, juce::PathStrokeType (juce::jmax (2.0f * s, 1.3f), juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::rounded));
}

//==============================================================================
bool StepComboBox::keyPressed (const juce::KeyPress& key)
{
    if (isActivationKey (key))
    {
        showPopup();
        return true;
    }

    const auto step = arrowStep (key);

    // Keys that neither open nor step the list keep the framework's own combo box behaviour.
    if (step == 0)
        return juce::ComboBox::keyPressed (key);

    // Up is steeper, as on the graph's wheel; the attachment writes the choice inside a gesture.
    const auto index = juce::jlimit (0, juce::jmax (0, getNumItems() - 1), getSelectedItemIndex() + step);
    setSelectedItemIndex (index);
    return true;
}

bool SwitchButton::keyPressed (const juce::KeyPress& key)
{
    if (isActivationKey (key))
    {
        // Goes through the button's ordinary click handling, so the attachment and onClick respond
        // as they do to the mouse.
        triggerClick();
        return true;
    }

    return juce::ToggleButton::keyPressed (key);
}

//==============================================================================
FilterSectionComponent::FilterSectionComponent (FilterType type, juce::AudioProcessorValueTreeState& tree)
    : filterType (type),
      parameters (tree),
      frequencyBox (tree, parameterIDsFor (type).frequency, type != FilterType::LowPass)
{
    const auto ids = parameterIDsFor (type);

    enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ids.enabled,
                                                                                               enableButton);
    enableButton.onClick = [this] { forwardInteraction(); };
    makeKeyboardControl (enableButton);
    addAndMakeVisible (enableButton);

    frequencyBox.onInteraction = [this] { forwardInteraction(); };
    addAndMakeVisible (frequencyBox);

    // The entries must exist before the attachment is made, because it selects the parameter's
    // current choice at once. IDs start at 1 since 0 means no selection in a combo box.
    slopeBox.addItemList (ParameterIDs::choiceNames (ParameterIDs::rowOf (ids.slope)), 1);
    makeKeyboardControl (slopeBox);
    slopeAttachment   = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, ids.slope,
                                                                                                slopeBox);
    // Set after the attachment, so its initial selection is not reported as an interaction.
    slopeBox.onChange = [this] { forwardInteraction(); };
    addAndMakeVisible (slopeBox);

    placementBox.addItemList (ParameterIDs::choiceNames (ParameterIDs::rowOf (ids.placement)), 1);
    // The title is what a screen reader announces; the panel draws no caption for this box.
    placementBox.setTitle (ParameterIDs::rowOf (ids.placement).name);
    makeKeyboardControl (placementBox);
    placementAttachment   = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters,
                                                                                                    ids.placement,
                                                                                                    placementBox);
    placementBox.onChange = [this] { forwardInteraction(); };
    addAndMakeVisible (placementBox);
}

// Members are destroyed in reverse order of declaration, so each attachment goes before the
// control it refers to. Keep every attachment declared after its control.
FilterSectionComponent::~FilterSectionComponent() = default;

void FilterSectionComponent::forwardInteraction()
{
    // The callback is optional, and calling an empty std::function would be an error.
    if (onInteraction)
        onInteraction();
}

void FilterSectionComponent::resized()
{
    // Layout is in design units, and each strip is cut from what remains, so the order matters. At
    // 268 wide the header takes 0 to 35, the frequency box 66 to 124 and the slope box 141 to 201.
    const auto s      = (float) getWidth() / designWidth;
    const auto scaled = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };

    auto area   = getLocalBounds();
    auto header = area.removeFromTop (scaled (35.0f));
    // The switch takes the rightmost 72 units first; the placement box then gets 106 to 188,
    // leaving 8 units between them.
    enableButton.setBounds (header.removeFromRight (scaled (72.0f)));
    // Between the title and the switch, level with the switch so Tab reaches it first, left to right.
    placementBox.setBounds (header.removeFromRight (scaled (90.0f)).withTrimmedRight (scaled (8.0f)));

    area.removeFromTop (scaled (31.0f));
    frequencyBox.setBounds (area.removeFromTop (scaled (58.0f)));

    area.removeFromTop (scaled (17.0f));
    slopeBox.setBounds (area.removeFromTop (scaled (60.0f)));

    // Re-applies the boxes' fonts and text layouts for their new sizes.
    slopeBox.lookAndFeelChanged();
    placementBox.lookAndFeelChanged();
}

void FilterSectionComponent::paint (juce::Graphics& g)
{
    const auto s      = (float) getWidth() / designWidth;
    const auto isHigh = filterType != FilterType::LowPass;
    // Vertical positions grow downwards: the high-pass curve runs from 25 up to 9, and the
    // low-pass one is its mirror image.
    const auto startY = (isHigh ? 25.0f : 9.0f) * s;
    const auto endY   = (isHigh ? 9.0f : 25.0f) * s;

    juce::Path glyph;
    glyph.startNewSubPath (4.0f * s, startY);
    glyph.lineTo (10.0f * s, startY);
    // The control points share the heights of the curve's ends, so it meets both flat lines
    // without a corner.
    glyph.cubicTo (14.0f * s, startY, 20.0f * s, endY, 24.0f * s, endY);
    glyph.lineTo (30.0f * s, endY);

    g.setColour (Colors::bluePrimary);
    g.strokePath (glyph, juce::PathStrokeType (2.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (interFont (juce::jmax (29.0f * s, 12.0f), juce::Font::bold));
    g.setColour (Colors::textWhite);
    g.drawText (isHigh ? "HPF" : "LPF",
                juce::Rectangle<int> ((int) (38.0f * s), 0, (int) (120.0f * s), (int) (34.0f * s)),
                juce::Justification::centredLeft, true);
}
} // namespace Tolvane
