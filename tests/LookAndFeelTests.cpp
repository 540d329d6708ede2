/*
 * Checks the custom look-and-feel by drawing knobs, menu rows, tooltips, text fields and a message
 * box into images and reading pixels back, and by asking its layout methods for sizes and fonts.
 * Knob tests build a KnobDrawing, which sets up a slider, renders it once and then answers
 * questions about the picture by radius and angle. Positions and sizes are worked out for
 * particular image dimensions, so a change to the drawing's geometry has to be followed here.
 * Components let go of the look-and-feel before it is destroyed.
 */
#include "support/UiTestSupport.h"

#include "ui/Colors.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
using namespace Tolvane;
using Tolvane::Testing::coloursMatch;
using Tolvane::Testing::countPixels;
using Tolvane::Testing::OnScreen;
using Tolvane::Testing::renderComponent;

// Value-arc pixels are recognised by this colour alone, so it must follow any change to the colour
// the arc is drawn in.
const juce::Colour valueArcColour { 0xff0268ff };

struct KnobCase
{
    const char* name;
    // Used as both width and height, in pixels.
    int size;
    bool compact;
    bool enabled;
    double value; // 0 ... 1
};

/** A rotary slider drawn by the look-and-feel, with the knob's travel from 7:30 to 4:30. */
class KnobDrawing
{
public:
    explicit KnobDrawing (const KnobCase& knob)
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // 1.25 pi is 225 degrees clockwise from 12 o'clock and 2.75 pi is 495, that is 135 degrees
        // after a full turn. The travel is 270 degrees, and a value of 0.5 lands on 2 pi, straight
        // up.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (knob.value, juce::dontSendNotification);
        slider.setEnabled (knob.enabled);
        // The look-and-feel tells a compact knob by this property on the slider, so a full knob
        // must not have it set.
        if (knob.compact)
            slider.getProperties().set ("curveKnob", true);
        slider.setSize (knob.size, knob.size);
        // Rendered last, once every setting is in place. Changing the slider afterwards does not
        // alter this image.
        image = renderComponent (slider);
    }

    ~KnobDrawing() { slider.setLookAndFeel (nullptr); }

    /** The pixel at a radius and a clockwise angle from 12 o'clock around the knob's centre. */
    juce::Colour at (float radius, float angle) const
    {
        const auto centre = slider.getLocalBounds().toFloat().getCentre();
        const auto point  = centre.getPointOnCircumference (radius, angle);
        // Coordinates are cut down to whole pixels. In a 228-pixel knob the centre is (114, 114),
        // so radius 52 at angle 0 reads pixel (114, 62).
        return image.getPixelAt ((int) point.x, (int) point.y);
    }

    int countValueArcPixels() const
    {
        return countPixels (image, image.getBounds(), [] (juce::Colour c) { return coloursMatch (c, valueArcColour); });
    }

    // Declared before the slider so that it is destroyed after it, as the slider refers to it
    // while it exists.
    CustomLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::Image image;
};

TEST (LookAndFeelKnob, FullKnobDrawsValueArcAndWhitePointer)
{
    // 228 pixels is the full knob's design square: unit 1, arc radius 100, pointer from 35 to 70.
    // Half-way up the value arc, at 10:30, the body's drop shadow does not reach the arc.
    const KnobDrawing knob ({ "full", 228, false, true, 0.5 });
    // 315 degrees. At a value of 0.5 the arc is filled from 1.25 pi to 2 pi, so this point lies
    // well inside the filled part.
    const auto halfWayUp = juce::MathConstants<float>::pi * 1.75f;

    EXPECT_TRUE (coloursMatch (knob.at (100.0f, halfWayUp), valueArcColour));
    // At 0.5 the pointer stands upright, and radius 52 is about the middle of its length from 35
    // to 70. The tolerance allows for some blending.
    EXPECT_TRUE (coloursMatch (knob.at (52.0f, 0.0f), Colors::textWhite, 20));
}

TEST (LookAndFeelKnob, NoValueArcAtMinimumOrWhenDisabled)
{
    // A value just above zero, which would be an arc of about 0.14 degrees, must count as the
    // minimum and draw no arc at all.
    const KnobDrawing atMinimum ({ "minimum", 228, false, true, 0.0005 });
    const KnobDrawing disabled ({ "disabled", 228, false, false, 0.5 });

    EXPECT_EQ (atMinimum.countValueArcPixels(), 0);
    EXPECT_EQ (disabled.countValueArcPixels(), 0);
    // A disabled knob still shows its pointer, in the dim text colour instead of white.
    EXPECT_TRUE (coloursMatch (disabled.at (52.0f, 0.0f), Colors::textDim, 20));
}

TEST (LookAndFeelKnob, OutOfRangePositionIsClampedToFullTravel)
{
    KnobDrawing knob ({ "full", 228, false, true, 1.0 });

    // Calls the drawing method directly, because a slider limits its own value to its range and
    // could never pass on a position of 1.7.
    auto drawAt = [&] (float position)
    {
        juce::Image image (juce::Image::ARGB, 228, 228, true);
        juce::Graphics g (image);
        knob.lookAndFeel.drawRotarySlider (g, 0, 0, 228, 228, position, juce::MathConstants<float>::pi * 1.25f,
                                           juce::MathConstants<float>::pi * 2.75f, knob.slider);
        return image;
    };

    const auto atTop  = drawAt (1.0f);
    const auto beyond = drawAt (1.7f);
    int differing     = 0;
    // Compares every pixel, so any part of the knob drawn beyond the end of its travel is noticed.
    for (int y = 0; y < 228; ++y)
        for (int x = 0; x < 228; ++x)
            if (! coloursMatch (beyond.getPixelAt (x, y), atTop.getPixelAt (x, y), 2))
                ++differing;
    EXPECT_EQ (differing, 0);
}

TEST (LookAndFeelKnob, VariantsAndTinyKnobs)
{
    // At 228 pixels the full body (radius 90) covers radius 86; the compact body (radius 56 * 114/78 = 81.8) does not.
    const KnobDrawing full ({ "full", 228, false, true, 0.5 });
    const KnobDrawing compact ({ "compact", 228, true, true, 0.5 });
    EXPECT_EQ (full.at (86.0f, 0.0f).getAlpha(), 255);
    EXPECT_LT (compact.at (86.0f, 0.0f).getAlpha(), 255);

    // A 10-pixel knob has a body radius under 4: only its arcs are drawn, the centre stays empty.
    const KnobDrawing tiny ({ "tiny", 10, false, true, 0.5 });
    EXPECT_EQ (tiny.at (0.0f, 0.0f).getAlpha(), 0);
    // At 24 pixels the body's radius is 90 * 24 / 228, about 9.5, large enough for the body to be
    // drawn and to cover the centre.
    const KnobDrawing small ({ "small", 24, false, true, 0.5 });
    EXPECT_EQ (small.at (0.0f, 0.0f).getAlpha(), 255);
}

//==============================================================================
TEST (LookAndFeelMenu, IdealItemSizes)
{
    CustomLookAndFeel lookAndFeel;
    // Measured with the menu's own font, so the expected widths hold whatever that font resolves
    // to on the machine.
    const auto textWidth = lookAndFeel.getPopupMenuFont().getStringWidth ("Brickwall");

    struct Case
    {
        bool separator;
        int standardHeight;
        int width, height;
    };
    // A separator is 50 wide and half the standard height, 14 for 28, or 10 when that height is
    // zero or negative. An item adds 48 to its text's width and keeps the height it is given, with
    // 28 standing in for 0.
    const Case cases[] = {
        { true, 28, 50, 14 },
        { true, 0, 50, 10 },
        { true, -3, 50, 10 },
        { false, 28, textWidth + 48, 28 },
        { false, 0, textWidth + 48, 28 },
        { false, 40, textWidth + 48, 40 },
    };

    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("Brickwall", c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.separator << " " << c.standardHeight;
        EXPECT_EQ (height, c.height) << c.separator << " " << c.standardHeight;
    }
}

TEST (LookAndFeelMenu, TickedItemShowsCheckMarkEvenWhenInactive)
{
    CustomLookAndFeel lookAndFeel;
    const juce::Rectangle<int> row (0, 0, 200, 28);

    auto drawRow = [&] (bool active)
    {
        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (image);
        // The flags say: not a separator, active as asked, not highlighted, ticked, no submenu.
        // The blue background expected below therefore comes from an active ticked row without the
        // mouse over it.
        lookAndFeel.drawPopupMenuItem (g, row, false, active, false, true, false, "Item", {}, nullptr, nullptr);
        return image;
    };

    // Alpha is tested as well, so faint, nearly transparent edge pixels do not count as part of
    // the tick.
    const auto isBright = [] (juce::Colour c) { return c.getAlpha() > 128 && c.getBrightness() > 0.8f; };
    // The rightmost 22 pixels of the row, from 178 on. The background is read at x = 100, outside
    // this area.
    const auto tickArea = row.withLeft (row.getRight() - 22);

    const auto inactive = drawRow (false);
    EXPECT_GT (countPixels (inactive, tickArea, isBright), 0);
    EXPECT_EQ (inactive.getPixelAt (100, 3).getAlpha(), 0) << "no row background for an inactive item";

    const auto active = drawRow (true);
    EXPECT_TRUE (coloursMatch (active.getPixelAt (100, 3), Colors::bluePrimary));
}

//==============================================================================
TEST (LookAndFeelComboBox, TextLabelScalesWithBoxWidth)
{
    CustomLookAndFeel lookAndFeel;

    struct Case
    {
        int boxWidth;
        juce::Rectangle<int> labelBounds;
        float fontHeight;
    };
    // 268 is the reference width; at 100 the padding and the font stop at their floors.
    const Case cases[] = {
        { 268, { 19, 0, 206, 60 }, 26.5f },
        { 100, { 10, 0, 72, 60 }, 11.5f },
        { 20, { 10, 0, 0, 60 }, 11.5f },
    };

    // At a box width of 20 no room is left beside the padding, so the label's width must stop at 0
    // instead of turning negative.
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        juce::Label label;
        box.setSize (c.boxWidth, 60);
        lookAndFeel.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.labelBounds) << c.boxWidth;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight) << c.boxWidth;
        EXPECT_EQ (label.getFont().getTypefaceName(), "Inter");
    }
}
//==============================================================================
TEST (LookAndFeelMenu, FontAndRowsGrowWithTheEditor)
{
    // The menu sizes are those of the smallest editor; beside a full-size editor's 26.5 px box text
    // the font doubles, and rows grow by as much as the font.
    const struct
    {
        // A scale of 0.5 or less gives the base sizes. At 0.6 the font is 13 * 0.6 / 0.5 = 15.6,
        // which is 2.6 more, and the row is 28 + 2.6, rounded to 31. At 1.0 the font gains 13 and
        // the row becomes 41.
        float editorScale, fontHeight;
        int rowHeight;
    } cases[] = {
        { 0.5f, 13.0f, 28 },
        { 0.4f, 13.0f, 28 },
        { 0.6f, 15.6f, 31 },
        { 1.0f, 26.0f, 41 },
    };

    for (const auto& c : cases)
    {
        CustomLookAndFeel lookAndFeel;
        lookAndFeel.setEditorScale (c.editorScale);
        const auto font = lookAndFeel.getPopupMenuFont();
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight) << c.editorScale;
        EXPECT_EQ (font.getTypefaceName(), "Inter");

        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("Brickwall", false, 28, width, height);
        EXPECT_EQ (height, c.rowHeight) << c.editorScale;
        // The 48 pixels beside the text grow with the window scale and are rounded once, after
        // scaling.
        EXPECT_EQ (width, font.getStringWidth ("Brickwall") + juce::roundToInt (48.0f * lookAndFeel.getWindowScale()));
    }
}

TEST (LookAndFeelWindows, TooltipTextEntryAndMessageBoxDrawInThePalette)
{
    CustomLookAndFeel lookAndFeel;

    // Tooltip: a navy panel with a lighter rim, growing with the editor.
    const juce::String tip ("Automatically matches output level for more accurate A/B comparison.");
    const auto area     = juce::Rectangle<int> (0, 0, 1600, 900);
    // Measured before the scale is set to 1, so this is the size at the default scale. The two
    // measurements must keep this order for the comparison to mean anything.
    const auto smallTip = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, area);
    lookAndFeel.setEditorScale (1.0f);
    const auto largeTip = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, area);
    EXPECT_GT (largeTip.getHeight(), smallTip.getHeight() * 3 / 2);

    juce::Image tipImage (juce::Image::ARGB, largeTip.getWidth(), largeTip.getHeight(), true);
    {
        // The inner scope ends the drawing context before pixels are read from the image.
        juce::Graphics g (tipImage);
        lookAndFeel.drawTooltip (g, tip, tipImage.getWidth(), tipImage.getHeight());
    }
    // Pixel (2, 2) lies just inside the rim and the one at the left edge lies on it. Both must
    // match exactly, so neither may be blended with its surroundings.
    EXPECT_TRUE (coloursMatch (tipImage.getPixelAt (2, 2), Colors::panelBackground, 0));
    EXPECT_TRUE (coloursMatch (tipImage.getPixelAt (0, tipImage.getHeight() / 2), Colors::borderHighlight, 0));
    const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
    EXPECT_GT (countPixels (tipImage, tipImage.getBounds(), light), 50) << "light text";

    // The knobs' text entry: white text on the knob body's navy, outlined in the accent while typing.
    juce::Component parent;
    // Set on the parent only: the label and the editor it opens take their look-and-feel from the
    // component that holds them.
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (200, 60);
    juce::Label label;
    label.setEditable (false, true, true);
    label.setText ("0.50", juce::dontSendNotification);
    label.setBounds (0, 0, 200, 60);
    parent.addAndMakeVisible (label);
    // Opens the editor directly, without a double-click. It exists only while editing, so the
    // picture and the colour checks have to come before hideEditor, after which the field pointer
    // must not be used.
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    const auto entry = renderComponent (parent);
    auto* field      = label.getCurrentTextEditor();
    EXPECT_TRUE (coloursMatch (entry.getPixelAt (100, 50), Colors::knobBody, 2))
        << entry.getPixelAt (100, 50).toDisplayString (true);
    EXPECT_EQ (field->findColour (juce::TextEditor::textColourId), Colors::textWhite);
    EXPECT_EQ (field->findColour (juce::TextEditor::focusedOutlineColourId), Colors::bluePrimary);
    label.hideEditor (true);
    parent.setLookAndFeel (nullptr);
}

TEST (LookAndFeelWindows, AboutBoxDrawsInThePalette)
{
    // A message box places itself on a screen.
    if (! OnScreen::available())
        GTEST_SKIP() << "needs a display: a message box places itself on a screen";

    CustomLookAndFeel lookAndFeel;

    // The About box is a message box of its own that still draws with this look-and-feel.
    std::unique_ptr<juce::AlertWindow> about (
        lookAndFeel.createAlertWindow ("PELMARA by TOLVANE", "Line one\nLine two", "OK", {}, {},
                                       juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    // Compares addresses: the box must use this very object, not just one of the same class.
    EXPECT_EQ (&about->getLookAndFeel(), &lookAndFeel);
    const auto box = renderComponent (*about);
    EXPECT_TRUE (coloursMatch (box.getPixelAt (box.getWidth() - 4, 4), Colors::panelBackground, 0));
    const auto accent = [] (juce::Colour c) { return coloursMatch (c, Colors::bluePrimary, 12); };
    EXPECT_GT (countPixels (box, box.getBounds(), accent), 30) << "the accent ring of the info mark";

    // Its OK caption must read clearly on the button's face (the contrast of text that passes for body text).
    const auto luminance = [] (juce::Colour c)
    {
        // Turns an sRGB channel from 0 to 1 into linear light, with a straight segment for very
        // dark values. The weights then add the channels up to a relative luminance from 0 for
        // black to 1 for white.
        const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen())
               + 0.0722f * linear (c.getFloatBlue());
    };
    // The box is created with one button, so the search through its children has a single text
    // button to find.
    juce::TextButton* ok = nullptr;
    for (auto* child : about->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            ok = button;
    ASSERT_NE (ok, nullptr);
    const auto caption = luminance (ok->findColour (juce::TextButton::textColourOffId));
    const auto face    = luminance (Colors::cardBackground);
    // The contrast ratio of two luminances, 21 for white on black and 1 for equal colours. The
    // caption is on top, so it has to be the lighter of the two to reach 7.
    EXPECT_GE ((caption + 0.05f) / (face + 0.05f), 7.0f);
    about->setLookAndFeel (nullptr);
}
} // namespace
