#pragma once

#include "InterFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
/** Restyles the framework controls and windows the editor uses: knobs, combo boxes, buttons, menus,
    tooltips, the text-entry field, the About box, focus rings and the resizer. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();

    /** The editor's width over its design width; menus, tooltips and focus rings grow with it. */
    void setEditorScale (float editorWidthScale) noexcept;

    /** How much larger than at the editor's smallest size menus and tooltips are drawn (1 there, 2 at full size). */
    float getWindowScale() const noexcept { return windowScale; }

    //==============================================================================
    /** Draws a knob: the full variant, or the compact one when the slider's "curveKnob" property is true. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** Draws a combo box's rounded face and its chevron. */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    /** Places and styles a combo box's text label for the box's current width. */
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    /** Draws a text button's face and outline. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    /** Draws the card face every text button has: filled blue when on, darker while pressed, lighter under the
        mouse, with its outline. */
    static void drawButtonFace (juce::Graphics& g, juce::Rectangle<float> face, float cornerSize, bool on,
                                bool isHighlighted, bool isDown);

    /** Draws a toggle button as a pill switch with its caption on the left. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;

    //==============================================================================
    /** Draws a pop-up menu's rounded panel. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /** The pop-up menu font: "Inter", plain, 13 at the editor's smallest size, growing with its scale. */
    juce::Font getPopupMenuFont() override;

    /** Row sizes for menu items and separators. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Space between a menu's edge and its rows. */
    int getPopupMenuBorderSize() override;

    /** Draws the scroll chevron of a menu too long for the screen. */
    void drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow) override;

    /** Menu options for a combo box's list: one column dropping from the box, its selection visible. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    /** Draws one menu row or separator, with a check mark for a ticked item. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    //==============================================================================
    /** A label keeps the font it was given. */
    juce::Font getLabelFont (juce::Label& label) override;

    /** The combo box font, scaled with the box's width. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** Text buttons use "Inter", 11.5, whatever their height. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** Draws the window's three-stroke resize grip. */
    void drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDragging) override;

    /** Draws nothing: the editor paints its own backdrop. */
    void fillResizableWindowBackground (juce::Graphics& g, int width, int height, const juce::BorderSize<int>& border,
                                        juce::ResizableWindow& window) override;

    //==============================================================================
    /** Tooltip size for its text in the scaled Inter font, placed beside the mouse. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    /** Draws a tooltip as a small dark panel with light text. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The text-entry field's face: the knob body's navy with rounded corners. */
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** The text-entry field's outline, in the accent colour while it has focus. */
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    //==============================================================================
    /** A message box that draws with this look-and-feel rather than the framework's default one. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** Draws a message box's panel, its round "i" mark and its text. */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    /** A ring in the accent colour around the control that has keyboard focus: round around a knob and
        around a component whose "roundFocusRing" property is true. */
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component& component) override;

private:
    float windowScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
} // namespace Tolvane
