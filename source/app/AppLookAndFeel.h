#pragma once

#include "ui/CustomLookAndFeel.h"

namespace Tolvane::App
{
/** The editor's look for the window's own parts (transport bar, Render to File and audio settings dialogs),
    whose controls keep one text size instead of scaling with their width as the editor's do. */
class AppLookAndFeel : public CustomLookAndFeel
{
public:
    AppLookAndFeel();

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& text) override;
};

/** Text with the typographic ellipsis, as menu and button captions write it. */
juce::String withEllipsis (const char* text);
} // namespace Tolvane::App
