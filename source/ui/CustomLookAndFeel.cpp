/*
 * Draws the editor's controls, menus, tooltips and message boxes in one style and tells the
 * framework how large some of them must be. Controls take their proportions from their own bounds,
 * while menus, tooltips and focus rings use the shared windowScale, which setEditorScale has to
 * set before they are measured. Measuring and drawing are separate calls from the framework, so
 * each such pair shares its font, layout helper or padding formula and has to change together. The
 * constructor fills the colour table that components fall back on when they have no colour of
 * their own.
 */
#include "CustomLookAndFeel.h"

#include "Colors.h"

namespace Tolvane
{
namespace
{
// Combo box width at which its design sizes apply unscaled. The face, the text position and the
// font all divide by it, so the text and the chevron keep their distance at any width.
constexpr float comboReferenceWidth = 268.0f;
constexpr float baseMenuFontHeight  = 13.0f;
constexpr float tooltipFontHeight   = 13.0f;
constexpr float tooltipMaxWidth     = 400.0f;
// Thickness and gap are for a windowScale of 1; the focus ring multiplies both by the scale.
constexpr float focusRingThickness  = 2.0f;
constexpr int focusRingGap          = 3;

/** Measurements of one knob variant, in units of its design square. */
struct KnobGeometry
{
    // Half the side of the design square. Half the knob's smaller side divided by this gives the
    // pixels per unit by which the other fields are multiplied.
    float halfUnits;
    float trackWidth;
    // The outer edge of the track, not the line it is stroked along; drawRotarySlider takes off
    // half the track width to get that line.
    float arcOuterRadius;
    float bodyRadius;
    float capRadius;
    float pointerWidth;
    // Both pointer ends are distances from the knob's centre, so the pointer's length is outer
    // minus inner.
    float pointerOuter;
    float pointerInner;
};

// In a square of 114 pixels one unit is 57 / 114 = 0.5 pixels, so the body radius is 45 and the
// track 5.5 pixels wide. The wide glow reaches 100 + 23.1 / 2 = 111.55 units, just inside the 114
// of the square.
constexpr KnobGeometry fullKnob { 114.0f, 11.0f, 105.5f, 90.0f, 80.0f, 3.2f, 70.0f, 35.0f };
constexpr KnobGeometry compactKnob { 78.0f, 7.0f, 68.5f, 56.0f, 50.0f, 2.4f, 43.0f, 20.0f };

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

// The radius is that of the stroke's middle line, and angles are radians clockwise from the top.
// The rounded ends reach half the thickness past both angles.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float thickness)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A V-shaped chevron of the given size around a centre, pointing down (or up when flipped). */
void strokeChevron (juce::Graphics& g, float cx, float cy, float halfWidth, float halfHeight, float thickness)
{
    juce::Path chevron;
    // With cy = 10 and a half-height of 3 the arms start at y = 7 and meet at 13; with -3 they
    // start at 13 and meet at 7.
    chevron.startNewSubPath (cx - halfWidth, cy - halfHeight);
    chevron.lineTo (cx, cy + halfHeight);
    chevron.lineTo (cx + halfWidth, cy - halfHeight);
    g.strokePath (chevron,
                  juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Colors::transparent);
    setColour (juce::ComboBox::backgroundColourId, Colors::cardBackground);
    setColour (juce::ComboBox::textColourId, Colors::textLight);
    setColour (juce::ComboBox::outlineColourId, Colors::borderSubtle);
    setColour (juce::PopupMenu::backgroundColourId, Colors::panelBackground);
    setColour (juce::PopupMenu::textColourId, Colors::textWhite);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colors::bluePrimary);
    setColour (juce::PopupMenu::highlightedTextColourId, Colors::textWhite);
    setColour (juce::TextButton::textColourOffId, Colors::textMuted);
    setColour (juce::TextButton::textColourOnId, Colors::textWhite);
    setColour (juce::Label::textColourId, Colors::textMuted);

    // Framework windows the editor opens: tooltips, the knobs' text entry and message boxes.
    setColour (juce::TooltipWindow::backgroundColourId, Colors::panelBackground);
    setColour (juce::TooltipWindow::textColourId, Colors::textLight);
    setColour (juce::TooltipWindow::outlineColourId, Colors::borderHighlight);
    setColour (juce::Label::textWhenEditingColourId, Colors::textWhite);
    setColour (juce::Label::backgroundWhenEditingColourId, Colors::knobBody);
    setColour (juce::Label::outlineWhenEditingColourId, Colors::bluePrimary);
    setColour (juce::TextEditor::backgroundColourId, Colors::knobBody);
    setColour (juce::TextEditor::textColourId, Colors::textWhite);
    setColour (juce::TextEditor::highlightColourId, Colors::bluePrimary.withAlpha (0.45f));
    setColour (juce::TextEditor::highlightedTextColourId, Colors::textWhite);
    setColour (juce::TextEditor::outlineColourId, Colors::knobBodyBorder);
    setColour (juce::TextEditor::focusedOutlineColourId, Colors::bluePrimary);
    setColour (juce::CaretComponent::caretColourId, Colors::blueBright);
    setColour (juce::AlertWindow::backgroundColourId, Colors::panelBackground);
    setColour (juce::AlertWindow::textColourId, Colors::textLight);
    setColour (juce::AlertWindow::outlineColourId, Colors::borderHighlight);
}

// A scale of 0.5 or less gives a windowScale of 1, 0.75 gives 1.5 and 1.0 gives 2. The value is
// just stored: nothing is repainted, and a focus ring that already exists keeps the scale it was
// made with.
void CustomLookAndFeel::setEditorScale (float editorWidthScale) noexcept
{
    // The fixed menu sizes suit the editor's smallest size (half its design width).
    windowScale = juce::jmax (1.0f, 2.0f * editorWidthScale);
}

//==============================================================================
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A slider opts in to the compact geometry through its "curveKnob" property; without the
    // property it gets the full one.
    const bool compact = static_cast<bool> (slider.getProperties().getWithDefault ("curveKnob", false));
    const auto& knob   = compact ? compactKnob : fullKnob;
    // The smaller side sets the size, so the knob stays circular and centred in an oblong area.
    const auto half    = (float) juce::jmin (width, height) / 2.0f;
    const auto u       = half / knob.halfUnits;
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const auto track    = knob.trackWidth * u;
    // For the full knob this is 105.5 - 11 / 2 = 100 units.
    const auto arcR     = knob.arcOuterRadius * u - track / 2.0f;
    // Limited so that a position outside 0 ... 1 cannot carry the arc or the pointer past the ends
    // of the track.
    const auto position = juce::jlimit (0.0f, 1.0f, sliderPosition);
    const auto angle    = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * position;

    g.setColour (Colors::knobArcTrack);
    strokeArc (g, c, arcR, rotaryStartAngle, rotaryEndAngle, track);

    // At the minimum there is no value arc, as even a tiny one would show its rounded ends as a
    // dot. A disabled slider shows the bare track at any position.
    if (slider.isEnabled() && position > 0.001f)
    {
        g.setColour (Colors::bluePrimary.withAlpha (0.28f));
        // The glow shares the value arc's middle line and reaches 0.55 of a track width beyond it
        // on either side. It has to come before the solid arc, which covers its middle.
        strokeArc (g, c, arcR, rotaryStartAngle, angle, 2.1f * track);
        g.setColour (Colors::blueAccentFill);
        strokeArc (g, c, arcR, rotaryStartAngle, angle, track);
    }

    const auto bodyR = knob.bodyRadius * u;

    // A knob this small, about 10 pixels across for the full geometry, is left as an arc. An empty
    // area ends here too, before gradients and outlines are built from a radius of zero.
    if (bodyR <= 4.0f)
        return;

    // Four translucent discs, each a little larger and lower, stack into a soft drop shadow.
    g.setColour (Colors::knobShadow);
    // For a body radius of 40 the largest disc has radius 45.12 and sits 4 pixels lower, the
    // smallest 41.28 and 1 pixel. All have to be drawn before the body, which covers the part
    // under it.
    for (int k = 4; k >= 1; --k)
        fillCircle (g, { c.x, c.y + 0.025f * (float) k * bodyR }, bodyR + 0.032f * (float) k * bodyR);

    g.setGradientFill (
        juce::ColourGradient (Colors::knobBodyTop, c.x, c.y - bodyR, Colors::knobBodyBottom, c.x, c.y + bodyR, false));
    fillCircle (g, c, bodyR);

    // Dragging counts as well, so the rim stays lit when the mouse leaves the knob during a drag.
    const auto rimColour = slider.isMouseOverOrDragging() ? Colors::bluePrimary.withAlpha (0.7f) : Colors::knobRim;
    g.setColour (rimColour);
    // The rim is centred on the body's edge and is at least one pixel wide; the proportional width
    // takes over above a body radius of about 56 pixels.
    g.drawEllipse (c.x - bodyR, c.y - bodyR, 2.0f * bodyR, 2.0f * bodyR, juce::jmax (0.018f * bodyR, 1.0f));

    const auto capR = knob.capRadius * u;
    // The gradient starts 0.6 of the radius above the centre, so the part of the cap above that
    // keeps the plain top colour.
    g.setGradientFill (juce::ColourGradient (Colors::knobCapTop, c.x, c.y - 0.6f * capR, Colors::knobCapBottom, c.x,
                                             c.y + capR, false));
    fillCircle (g, c, capR);
    g.setColour (Colors::knobCapRim);
    g.drawEllipse (c.x - capR, c.y - capR, 2.0f * capR, 2.0f * capR, juce::jmax (0.014f * bodyR, 1.0f));

    // The floor keeps the pointer visible on small knobs. For the full knob it applies below 1.8 /
    // 3.2 = 0.5625 pixels per unit, which is a size of about 128 pixels.
    const auto pointerWidth = juce::jmax (knob.pointerWidth * u, 1.8f);
    const auto outer        = knob.pointerOuter * u;
    const auto inner        = knob.pointerInner * u;
    juce::Path pointer;
    // The pointer is built upright around the origin, with up as negative y, then turned and moved
    // to the centre. Moving it first would swing it around the component's corner instead.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, -outer, pointerWidth, outer - inner, 0.45f * pointerWidth);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (c.x, c.y));
    g.setColour (slider.isEnabled() ? Colors::textWhite : Colors::textDim);
    g.fillPath (pointer);
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // A box 134 pixels wide gives s = 0.5. The floors on the sizes below keep the corner, arrow
    // and margin usable in narrower boxes.
    const auto s       = (float) width / comboReferenceWidth;
    const auto hovered = box.isMouseOver (false);
    // Inset by half a pixel so that the outline, centred on this edge, is not cut off at the
    // component's border. The limits keep an empty box from giving a negative size.
    const juce::Rectangle<float> face (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                       juce::jmax (0.0f, (float) height - 1.0f));
    const auto corner = juce::jmax (10.0f * s, 5.0f);

    g.setColour (hovered ? Colors::boxFaceHovered : Colors::boxFace);
    g.fillRoundedRectangle (face, corner);
    g.setColour (hovered ? Colors::bluePrimary.withAlpha (0.6f) : Colors::boxOutline);
    g.drawRoundedRectangle (face, corner, 1.2f * s);

    const auto arrowSize = juce::jmax (14.0f * s, 10.0f);
    const auto margin    = juce::jmax (19.0f * s, 10.0f);
    g.setColour (hovered ? Colors::textLight : Colors::textMuted);
    // At the reference width the chevron's centre is at 268 - 19 - 7 = 242 and its arms reach 5.88
    // to each side.
    strokeChevron (g, (float) width - margin - arrowSize / 2.0f, (float) height / 2.0f, 0.42f * arrowSize,
                   0.25f * arrowSize, juce::jmax (2.0f * s, 1.3f));
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto s     = (float) box.getWidth() / comboReferenceWidth;
    // Has to stay the same formula as the margin in drawComboBox, so that the text starts as far
    // from the left edge as the arrow ends from the right.
    const auto pad   = (int) juce::jmax (19.0f * s, 10.0f);
    // The further 24 units keep the text off the arrow. At the reference width the label is 268 -
    // 38 - 24 = 206 wide and ends at 225, while the chevron starts near 236.
    const auto width = juce::jmax (0, box.getWidth() - 2 * pad - (int) (24.0f * s));

    label.setBounds (pad, 0, width, box.getHeight());
    label.setBorderSize ({}); // the padding above is the whole inset, as in the frequency box beside it
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool isHighlighted, bool isDown)
{
    // The colour passed in by the framework is ignored: the toggle state and the mouse choose the
    // fill. The half-pixel inset puts the one-pixel outline on whole pixels.
    drawButtonFace (g, button.getLocalBounds().toFloat().reduced (0.5f), 4.0f, button.getToggleState(), isHighlighted,
                    isDown);
}

// The states rank on, pressed, hovered, plain. A face that is on looks the same whatever the mouse
// does, and a pressed one under the mouse gets the darker fill with the hover outline.
void CustomLookAndFeel::drawButtonFace (juce::Graphics& g, juce::Rectangle<float> face, float cornerSize, bool on,
                                        bool isHighlighted, bool isDown)
{
    auto fill = Colors::cardBackground;
    if (on)
        fill = Colors::bluePrimary.withAlpha (0.85f);
    else if (isDown)
        fill = Colors::cardBackground.darker (0.1f);
    else if (isHighlighted)
        fill = Colors::cardBackground.brighter (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (face, cornerSize);
    g.setColour (on ? Colors::blueBright : (isHighlighted ? Colors::borderHighlight : Colors::borderSubtle));
    g.drawRoundedRectangle (face, cornerSize, 1.0f);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on     = button.getToggleState();
    // The switch takes its size from the height and sits at the right edge. A height of 24 gives a
    // track of about 21.8 by 43 pixels.
    const auto th     = juce::jmax (0.91f * bounds.getHeight(), 14.0f);
    const auto tw     = 1.97f * th;
    const auto tx     = bounds.getRight() - tw - 1.0f;
    const auto ty     = bounds.getCentreY() - th / 2.0f;

    if (on)
    {
        g.setColour (Colors::bluePrimary.withAlpha (0.22f));
        g.fillRoundedRectangle (tx - 2.0f, ty - 2.0f, tw + 4.0f, th + 4.0f, (th + 4.0f) / 2.0f);
    }

    g.setColour (on ? Colors::blueAccentFill : Colors::switchTrackOff);
    g.fillRoundedRectangle (tx, ty, tw, th, th / 2.0f);

    // The thumb takes 0.8 of the track height, which leaves 0.1 above, below and at its end. With
    // th = 20 it is 16 wide and starts at tx + 2 when off and at tx + 21.4 when on.
    const auto d      = 0.8f * th;
    const auto thumbX = on ? tx + tw - d - 0.1f * th : tx + 0.1f * th;
    const auto thumbY = ty + th / 2.0f - 0.4f * th;
    g.setColour (Colors::switchThumbShadow);
    g.fillEllipse (thumbX, thumbY + 1.0f, d, d);
    g.setColour (on ? Colors::textWhite : Colors::textMuted);
    g.fillEllipse (thumbX, thumbY, d, d);

    if (button.getButtonText().isEmpty())
        return;

    g.setColour (on || isHighlighted ? Colors::textWhite : Colors::textMuted);
    g.setFont (interFont (juce::jmax (0.45f * bounds.getHeight(), 11.0f)));
    // The switch starts tw + 1 from the right edge, so the caption ends 7 pixels before it. The
    // limit gives a zero width when the switch takes up the whole button.
    const auto captionWidth = juce::jmax (0.0f, bounds.getWidth() - tw - 8.0f);
    const auto caption      = bounds.withWidth (captionWidth).toNearestInt();
    g.drawFittedText (button.getButtonText(), caption, juce::Justification::centredLeft, 1);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (Colors::panelBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (Colors::borderHighlight);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                            juce::jmax (0.0f, (float) height - 1.0f), 6.0f, 1.2f);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // Also used by getIdealPopupMenuItemSize and drawPopupMenuItem, so rows are measured with the
    // font they are drawn in.
    return interFont (baseMenuFontHeight * windowScale);
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator gets half a standard row, 14 for a height of 28, or 10 when no standard height
    // is set.
    if (isSeparator)
    {
        idealWidth  = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // Rows grow by as much as the font does, so a long list still fits beside a full-size editor.
    const auto font = getPopupMenuFont();
    // A font height of 26 with standard rows of 28 gives 28 + 13 = 41, where scaling the whole row
    // would give 56.
    idealHeight     = (standardMenuItemHeight > 0 ? standardMenuItemHeight : 28)
                  + juce::roundToInt (font.getHeight() - baseMenuFontHeight);
    // The 48 covers the insets of 12 on each side in drawPopupMenuItem and leaves 24 for the tick
    // and for the bold text of a ticked row, which is measured here in the regular weight.
    idealWidth = font.getStringWidth (text) + juce::roundToInt (48.0f * windowScale);
}

int CustomLookAndFeel::getPopupMenuBorderSize()
{
    return 4;
}

void CustomLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    g.fillAll (Colors::panelBackground);
    g.setColour (Colors::blueBright);
    // A negative half-height flips the chevron so it points up.
    const auto halfHeight = isScrollUpArrow ? -3.0f : 3.0f;
    strokeChevron (g, (float) width / 2.0f, (float) height / 2.0f, 5.0f, halfHeight, 1.6f);
}

juce::PopupMenu::Options CustomLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // The list is at least as wide as the box and scrolls in one column. The height of 28 reaches
    // getIdealPopupMenuItemSize as the standard height. With nothing selected the ID is 0, which
    // no item can have, so no row is singled out.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (28);
}

// The submenu flag, the shortcut text and the icon are unnamed because rows do not draw them.
void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool,
                                           const juce::String& text, const juce::String&, const juce::Drawable*,
                                           const juce::Colour* textColour)
{
    if (isSeparator)
    {
        const auto lineY = (float) (area.getY() + area.getHeight() / 2);
        g.setColour (Colors::borderSubtle);
        g.drawLine ((float) area.getX() + 5.0f, lineY, (float) area.getRight() - 5.0f, lineY, 1.0f);
        return;
    }

    // The highlight is a little smaller than the row, which leaves 2 pixels between the highlights
    // of neighbouring rows.
    const auto row = area.toFloat().reduced (2.0f, 1.0f);

    // A ticked row keeps its solid fill and just brightens under the mouse; the faint fill is for
    // other active rows. An inactive row gets no fill, even when it is ticked.
    if (isActive && isTicked)
    {
        g.setColour (isHighlighted ? Colors::blueBright : Colors::bluePrimary);
        g.fillRoundedRectangle (row, 4.0f);
    }
    else if (isActive && isHighlighted)
    {
        g.setColour (Colors::bluePrimary.withAlpha (0.25f));
        g.fillRoundedRectangle (row, 4.0f);
    }

    // Being inactive outranks the item's own colour, which in turn outranks the hover and tick
    // colours.
    auto colour = isHighlighted || isTicked ? Colors::textWhite : Colors::textLight;
    if (! isActive)
        colour = Colors::textDim;
    else if (textColour != nullptr)
        colour = *textColour;

    auto font = getPopupMenuFont();
    if (isTicked)
        font = font.boldened();

    g.setFont (font);
    g.setColour (colour);
    const auto inset = juce::roundToInt (12.0f * windowScale);
    g.drawFittedText (text, area.withTrimmedLeft (inset).withTrimmedRight (inset), juce::Justification::centredLeft, 1);

    if (isTicked)
    {
        // Limited to the row's width so that the trim below cannot be negative. At a windowScale
        // of 2 the tick's column is 44 pixels wide.
        const auto tickWidth = juce::jmin (area.getWidth(), juce::roundToInt (22.0f * windowScale));
        const auto tickArea  = area.withTrimmedLeft (area.getWidth() - tickWidth);
        g.setColour (Colors::textWhite);
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x2713), tickArea, juce::Justification::centred);
    }
}

//==============================================================================
juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Gives 26.5 at the reference width and 13.25 at half of it; below about 116 pixels of width
    // the floor of 11.5 holds.
    return interFont (juce::jmax ((float) box.getWidth() / comboReferenceWidth * 26.5f, 11.5f));
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return interFont (11.5f);
}

void CustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver,
                                           bool isMouseDragging)
{
    // Dragging is tested before hovering, since the mouse is usually over the corner during a drag
    // as well.
    auto colour = Colors::textMuted.withAlpha (0.6f);
    if (isMouseDragging)
        colour = Colors::blueBright;
    else if (isMouseOver)
        colour = Colors::textLight;

    const auto w = (float) width;
    const auto h = (float) height;
    g.setColour (colour);
    // Each line joins two points 4 pixels from the bottom and right edges: a reach of 6 runs from
    // (w - 6, h - 4) to (w - 4, h - 6). Measuring from the corner keeps the grip's size fixed.
    for (const auto reach : { 6.0f, 11.0f, 16.0f })
        g.drawLine (w - reach, h - 4.0f, w - 4.0f, h - reach, 1.6f);
}

// Left empty on purpose of the transparent background colour set in the constructor: a window with
// this look gets no fill here.
void CustomLookAndFeel::fillResizableWindowBackground (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                       juce::ResizableWindow&)
{
}
//==============================================================================
namespace
{
// Used both to size the tooltip and to draw it, so the lines break in the same places. The
// wrapping width grows with the font, which keeps the number of characters per line about the
// same.
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour, float scale)
{
    juce::AttributedString styled;
    styled.setJustification (juce::Justification::centred);
    styled.append (text, interFont (tooltipFontHeight * scale), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (styled, tooltipMaxWidth * scale);
    return layout;
}
} // namespace

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, Colors::textLight, windowScale);
    // The padding comes to 8 pixels left and right and 5 above and below at a windowScale of 1. A
    // layout of 120.4 by 15 gives a window of 136 by 25.
    const auto w      = (int) (layout.getWidth() + 16.0f * windowScale);
    const auto h      = (int) (layout.getHeight() + 10.0f * windowScale);

    // Beside the mouse, on the side with more room.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // With a parent area from 0 to 1000, a mouse at x = 700 and a width of 136, the tip starts at
    // 700 - 148 = 552 and ends 12 pixels before the mouse; at x = 300 it starts at 324.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // Moves a tip that crosses the edge back inside, and shrinks one that is larger than the
    // parent area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);

    // The window is opaque, so the panel fills it to the corners.
    g.fillAll (Colors::panelBackground);
    g.setColour (Colors::borderHighlight);
    g.drawRect (area, 1.0f);

    layoutTooltip (text, Colors::textLight, windowScale).draw (g, area);
}

void CustomLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Asking the editor for the colour lets one that has its own override the table. The corner
    // formula is repeated in drawTextEditorOutline so that fill and outline follow the same curve.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, juce::jmin (6.0f, (float) height / 2.0f));
}

void CustomLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Focus on a child of the editor counts too. A read-only editor keeps the plain outline, as it
    // takes no typing.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The inset is half the focused stroke of 1.5, so that stroke just touches the bounds without
    // being cut off.
    g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax (0.0f, (float) width - 1.5f),
                            juce::jmax (0.0f, (float) height - 1.5f), juce::jmin (6.0f, (float) height / 2.0f),
                            focused ? 1.5f : 1.0f);
}

//==============================================================================
juce::AlertWindow* CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // The base class creates the window with its buttons, so the loop below has to come after this
    // call to find them.
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                      associatedComponent);

    // A message box is a window of its own and would otherwise draw with the framework's default look. Its
    // buttons carry their captions in white: the muted text of the editor's buttons is too faint on their face.
    window->setLookAndFeel (this);
    // The cast skips children that are not text buttons. The colour is set on each button, which
    // outranks the muted one in the shared table and leaves the editor's own buttons alone.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setColour (juce::TextButton::textColourOffId, Colors::textWhite);
    return window;
}

void CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    // The window lays its text out leaving this much room on the left for an icon.
    constexpr int iconSpace = 80;
    const auto bounds       = alert.getLocalBounds();

    g.fillAll (Colors::panelBackground);
    g.setColour (Colors::borderHighlight);
    g.drawRect (bounds.toFloat(), 1.2f);

    auto textLeft = bounds.getX() + 20;

    // Without an icon the text starts at 20. With one, the mark covers 20 to 64 and the text
    // starts at 80.
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The level-match badge's round info mark, larger.
        const juce::Rectangle<float> mark (20.0f, 26.0f, 44.0f, 44.0f);
        g.setColour (Colors::infoMarkFill);
        g.fillEllipse (mark);
        g.setColour (Colors::bluePrimary);
        g.drawEllipse (mark.reduced (1.0f), 2.0f);
        g.setColour (Colors::textLight);
        g.setFont (interFont (26.0f, juce::Font::italic | juce::Font::bold));
        // A warning gets the exclamation mark; the other icon types share the "i".
        g.drawText (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!" : "i", mark,
                    juce::Justification::centred, false);
        textLeft = bounds.getX() + iconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 pixels down, and its height leaves out the button row and 20 pixels more.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

juce::Font CustomLookAndFeel::getAlertWindowTitleFont()
{
    return interFont (18.0f, juce::Font::bold);
}

juce::Font CustomLookAndFeel::getAlertWindowMessageFont()
{
    return interFont (15.0f);
}

juce::Font CustomLookAndFeel::getAlertWindowFont()
{
    return interFont (13.0f);
}

//==============================================================================
std::unique_ptr<juce::FocusOutline> CustomLookAndFeel::createFocusOutlineForComponent (juce::Component& component)
{
    // The framework asks for the ring's screen bounds first and then has it drawn into an area of
    // that size, so the outset and the stroke inset below work as a pair.
    struct Ring : juce::FocusOutline::OutlineWindowProperties
    {
        // Here gap holds the plain scale, not a distance: it is multiplied by focusRingGap for the
        // outset and by 8 for the corner size.
        Ring (bool isRound, float scale) : round (isRound), thickness (focusRingThickness * scale), gap (scale) {}

        juce::Rectangle<int> getOutlineBounds (juce::Component& focused) override
        {
            // Gap plus stroke: 3 + 2 = 5 pixels at a scale of 1, 6 + 4 = 10 at a scale of 2.
            const auto outset = juce::roundToInt ((float) focusRingGap * gap + thickness);
            auto bounds       = focused.getScreenBounds();

            // The centred square matches how drawRotarySlider places a knob: a slider of 120 by 80
            // gets its ring around the middle 80 by 80.
            if (round)
                bounds = bounds.withSizeKeepingCentre (juce::jmin (bounds.getWidth(), bounds.getHeight()),
                                                       juce::jmin (bounds.getWidth(), bounds.getHeight()));

            bounds = bounds.expanded (outset);

            // The ring is drawn inside the control's parent: where the control fills the parent's
            // width it lies on the control's edge instead of being cut off.
            if (auto* parent = focused.getParentComponent())
                bounds = bounds.getIntersection (parent->getScreenBounds());

            return bounds;
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            // A stroke is centred on its path, so pulling the path in by half the thickness keeps
            // all of it inside the outline's area.
            const auto area = juce::Rectangle<float> ((float) width, (float) height).reduced (thickness / 2.0f);
            g.setColour (Colors::bluePrimary);

            if (round)
                g.drawEllipse (area, thickness);
            else
                g.drawRoundedRectangle (area, juce::jmin (8.0f * gap, area.getHeight() / 2.0f), thickness);
        }

        const bool round;
        const float thickness, gap;
    };

    // Sliders get a round ring by type; another component asks for one through its
    // "roundFocusRing" property.
    const auto isRound = dynamic_cast<juce::Slider*> (&component) != nullptr
                         || static_cast<bool> (component.getProperties().getWithDefault ("roundFocusRing", false));
    return std::make_unique<juce::FocusOutline> (std::make_unique<Ring> (isRound, windowScale));
}
} // namespace Tolvane
