#pragma once

#include "AppLookAndFeel.h"
#include "PluginHost.h"
#include "TransportBar.h"
#include "ui/HoverTooltips.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace Tolvane::App
{
/** The window's content: the editor at its 16:9 size with the transport bar under it. A file dropped on it
    opens in the player; Space plays and pauses, Ctrl+O opens, Ctrl+R renders. */
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::KeyListener,
                      private juce::ComponentListener
{
public:
    MainComponent (PluginHost& host, juce::PropertySet& settings);
    ~MainComponent() override;

    /** The editor's own width limits. */
    static constexpr int minimumWidth = 800;
    static constexpr int maximumWidth = 1600;

    /** The content's height for a width: the editor's 16:9 height plus the bar's. */
    static int heightForWidth (int width);

    /** Opens a file in the player; an unreadable one shows why in the bar and changes nothing else. */
    bool openFile (const juce::File& file);

    void showOpenDialog();
    void showRenderDialog();
    void showAudioSettings();
    void showMenu();

    /** Saves the processor's state to a file the user picks, or loads one from it. */
    void showStateFileChooser (bool save);

    /** Puts every parameter back to its default. */
    void resetState();

    /** Writes the player's settings (loop, last folder) into the settings. */
    void saveState();

    TransportBar& getTransportBar() noexcept { return transportBar; }

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

private:
    /** A modeless dialog in the application's look, centred on the window; takes the content. */
    juce::DialogWindow* launchDialog (juce::Component* content, const juce::String& title);
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::File lastFolder() const;

    PluginHost& host;
    juce::PropertySet& settings;
    AppLookAndFeel lookAndFeel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TransportBar transportBar;
    HoverTooltips barTooltips; // the editor shows its own
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::DialogWindow> renderWindow, settingsWindow;
    bool layingOut    = false;
    bool fileHovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace Tolvane::App
