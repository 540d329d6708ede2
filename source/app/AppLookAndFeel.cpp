/*
 * Gives the application window's controls their colours, fonts and progress bar, on top of the
 * editor's look. The constructor sets the colours once; JUCE calls the overrides whenever it lays
 * out or paints a control. Text sizes here are fixed or follow the control's height, not its
 * width.
 */
#include "AppLookAndFeel.h"

#include "ui/Colors.h"

namespace Tolvane::App
{
// The base constructor has already run, so these colours replace any it set for the same ids.
AppLookAndFeel::AppLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, Colors::panelBackground);
    setColour (juce::Label::textColourId, Colors::textLight);
    setColour (juce::TextButton::textColourOffId, Colors::textLight);
    setColour (juce::TextButton::textColourOnId, Colors::textWhite);
    setColour (juce::ListBox::backgroundColourId, Colors::cardBackground);
    setColour (juce::ListBox::outlineColourId, Colors::borderSubtle);
    setColour (juce::TextEditor::backgroundColourId, Colors::cardBackground);
    setColour (juce::TextEditor::outlineColourId, Colors::borderSubtle);
    setColour (juce::TextEditor::textColourId, Colors::textLight);
}

juce::Font AppLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return interFont (13.0f);
}

void AppLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 27 pixels free at the right: in a box 100 wide the label spans 1 to 73.
    label.setBounds (1, 1, box.getWidth() - 28, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font AppLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A 30 pixel button gets 12.6 points; heights below about 27 stay at 11.5 and above about 36
    // at 15.
    return interFont (juce::jlimit (11.5f, 15.0f, (float) buttonHeight * 0.42f));
}

void AppLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                      const juce::String& text)
{
    // The half-pixel inset keeps the 1 pixel outline, drawn centred on the edge, inside the bar.
    const auto track  = juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f);
    const auto radius = track.getHeight() * 0.5f;

    g.setColour (Colors::knobTrack);
    g.fillRoundedRectangle (track, radius);
    g.setColour (Colors::borderSubtle);
    g.drawRoundedRectangle (track, radius, 1.0f);

    // JUCE uses values outside 0 to 1 for progress of unknown length; those, like zero, show the
    // empty track and the text.
    if (progress >= 0.0 && progress <= 1.0 && progress > 0.0)
    {
        // Never narrower than it is high, so the rounded ends keep their shape: 5 % of a 200 by 20
        // track would be 10 wide and becomes 20.
        const auto filled = track.withWidth (juce::jmax (track.getHeight(), (float) progress * track.getWidth()));
        g.setGradientFill (juce::ColourGradient (Colors::blueDim, filled.getX(), 0.0f, Colors::bluePrimary,
                                                 filled.getRight(), 0.0f, false));
        g.fillRoundedRectangle (filled, radius);
    }

    if (text.isNotEmpty())
    {
        g.setColour (Colors::textWhite);
        g.setFont (interFont ((float) height * 0.6f, juce::Font::bold));
        g.drawText (text, track, juce::Justification::centred, false);
    }
}

juce::String withEllipsis (const char* text)
{
    // The ellipsis is not ASCII, so its bytes must be marked as UTF-8; a plain const char* given
    // to juce::String is meant for ASCII, which therefore holds for text too.
    return juce::String (text) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}
} // namespace Tolvane::App
