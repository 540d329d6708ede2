#pragma once

#include "MainComponent.h"

namespace Tolvane::App
{
/** The application's window, titled "PELMARA"; it keeps the editor at 16:9 as the user resizes it. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (PluginHost& host, juce::PropertySet& settings);
    ~MainWindow() override;

    MainComponent& getContent() noexcept { return content; }

    /** Writes the window's place and size and the player's settings into the settings. */
    void saveState();

private:
    /** Width and height of the window tied together: the editor's 16:9 plus the bar. */
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

    void closeButtonPressed() override;

    juce::PropertySet& settings;
    MainComponent content;
    Constrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace Tolvane::App
