/*
 * Builds the window's content, the plugin editor above a transport bar, and joins both to the
 * host's file player, the settings and the dialogs. A chosen file and a dropped one both end in
 * openFile; bar buttons, menu items and shortcut keys lead to the same show methods. Sizes run two
 * ways: resized fits the editor into the window, componentMovedOrResized makes the window follow
 * the editor, and the layingOut flag keeps the first from setting off the second. Choosers,
 * dialogs and the menu answer after the method that opened them has returned.
 */
#include "MainComponent.h"

#include "RenderDialog.h"
#include "core/PluginProcessor.h"
#include "render/FileKinds.h"
#include "render/FileRenderer.h"
#include "ui/Colors.h"
#include "ui/UndoKeys.h"

namespace Tolvane::App
{
namespace
{
const char* const loopKey          = "transportLoop";
const char* const lastFolderKey    = "lastFolder";
const char* const lastStateFileKey = "lastStateFile";
constexpr int tooltipDelayMs       = 400; // as the editor's

// The editor's 16:9 height in whole pixels: 800 wide gives 450, and 803 gives 451.69, rounded to
// 452.
int editorHeightFor (int width)
{
    return juce::roundToInt (width * 9.0 / 16.0);
}

// The values start at 1 because a popup menu reports 0 when it is dismissed without a choice.
enum MenuItem
{
    openItem = 1,
    renderItem,
    settingsItem,
    inputItem,
    saveStateItem,
    loadStateItem,
    resetStateItem,
    quitItem
};
} // namespace

//==============================================================================
MainComponent::MainComponent (PluginHost& hostToShow, juce::PropertySet& settingsToUse)
    : host (hostToShow),
      settings (settingsToUse),
      editor (host.getProcessor().createEditorIfNeeded()),
      transportBar (host),
      barTooltips (*this, { &transportBar }, tooltipDelayMs)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    // The player keeps the flag and applies it to the source it makes for the next file, so this
    // works with no file loaded.
    host.getFilePlayer().setLooping (settings.getBoolValue (loopKey, false));

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
    }
    addAndMakeVisible (transportBar);

    transportBar.onOpen                     = [this] { showOpenDialog(); };
    transportBar.onRender                   = [this] { showRenderDialog(); };
    transportBar.onShowMenu                 = [this] { showMenu(); };
    transportBar.onAudioSettings            = [this] { showAudioSettings(); };
    host.getFilePlayer().onPlayStateChanged = [this] { transportBar.refresh(); };
    // The player's callback fires only when playing changes, so the bar's first refresh is made
    // here.
    transportBar.refresh();

    const auto width = editor != nullptr ? editor->getWidth() : minimumWidth;
    setSize (width, heightForWidth (width));
}

MainComponent::~MainComponent()
{
    // The player belongs to the host and outlives this component; a callback left in it would
    // refresh a bar that no longer exists.
    host.getFilePlayer().onPlayStateChanged = nullptr;

    // A dialog the user closed has deleted itself and its pointer reads null, for which delete
    // does nothing. Open ones go here, while the look they use still exists.
    for (auto* window : { renderWindow.getComponent(), settingsWindow.getComponent() })
        delete window;

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // JUCE expects the processor to forget its active editor before that editor is destroyed,
        // so this call comes before the reset.
        host.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
    }
    setLookAndFeel (nullptr);
}

// Adds two separately rounded heights. As resized takes the bar's height off in the same way, the
// editor is left its own height exactly: 450 at a width of 800.
int MainComponent::heightForWidth (int width)
{
    return editorHeightFor (width) + TransportBar::heightForWidth (width);
}

bool MainComponent::openFile (const juce::File& file)
{
    // On failure the player keeps the file it had, so the remembered folder stays too and only the
    // message changes.
    const auto result = host.getFilePlayer().open (file);
    if (result.failed())
    {
        transportBar.showMessage (result.getErrorMessage());
        return false;
    }

    settings.setValue (lastFolderKey, file.getParentDirectory().getFullPathName());
    transportBar.showMessage ({});
    transportBar.refresh();
    return true;
}

juce::File MainComponent::lastFolder() const
{
    const juce::File folder (settings.getValue (lastFolderKey));
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void MainComponent::showOpenDialog()
{
    // launchAsync returns before the user has chosen, so the chooser lives in a member. Assigning
    // a new one destroys the former and its callback.
    chooser = std::make_unique<juce::FileChooser> ("Open an audio file", lastFolder(),
                                                   host.getFilePlayer().getFilePatterns());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fileChooser)
                          {
        if (fileChooser.getResult() != juce::File())
            openFile (fileChooser.getResult());
    });
}

void MainComponent::showRenderDialog()
{
    auto& player = host.getFilePlayer();
    if (! player.hasFile())
    {
        transportBar.showMessage ("Open a file first: Render to File writes the loaded file processed.");
        return;
    }

    if (renderWindow != nullptr)
    {
        renderWindow->toFront (true);
        return;
    }

    // The dialog gets a copy of the state as it is now; later edits in the editor do not change
    // that block.
    juce::MemoryBlock state;
    host.getProcessor().getStateInformation (state);

    renderWindow = launchDialog (new RenderDialog (player.getFile(), std::move (state), settings), "Render to File");
}

void MainComponent::showAudioSettings()
{
    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        return;
    }

    // The numbers allow 0 to 2 inputs and 1 to 2 outputs. The flags leave out both MIDI sections,
    // list channels as stereo pairs and show the advanced options without a button.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (host.getDeviceManager(), 0, 2, 1, 2, false,
                                                                          false, true, false);
    selector->setSize (500, 420);

    settingsWindow = launchDialog (selector.release(), "Audio Settings");
}

// Takes ownership of the content and returns without waiting. The window deletes itself when
// closed, so callers keep the result in a pointer that then turns null, which is how they tell
// whether a dialog is still open.
juce::DialogWindow* MainComponent::launchDialog (juce::Component* content, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle                  = title;
    options.dialogBackgroundColour       = Colors::panelBackground;
    options.componentToCentreAround      = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar            = true;
    options.resizable                    = false;

    auto* window = options.launchAsync();
    if (window != nullptr)
        window->setLookAndFeel (&lookAndFeel);

    return window;
}

void MainComponent::showMenu()
{
    juce::PopupMenu menu;
    juce::PopupMenu::Item open (withEllipsis ("Open Audio File"));
    open.itemID                 = openItem;
    // The shortcut text is for display only; keyPressed does the work, so the two have to be
    // changed together.
    open.shortcutKeyDescription = "Ctrl+O";
    menu.addItem (open);

    juce::PopupMenu::Item render (withEllipsis ("Render to File"));
    render.itemID                 = renderItem;
    render.isEnabled              = host.getFilePlayer().hasFile();
    render.shortcutKeyDescription = "Ctrl+R";
    menu.addItem (render);
    menu.addSeparator();
    // Ticked means the input is heard. The host stores the opposite, a mute flag, which choosing
    // the item flips.
    menu.addItem (juce::PopupMenu::Item ("Live Input").setID (inputItem).setTicked (! host.isInputMuted()));
    menu.addItem (juce::PopupMenu::Item (withEllipsis ("Audio Settings")).setID (settingsItem));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item (withEllipsis ("Save State")).setID (saveStateItem));
    menu.addItem (juce::PopupMenu::Item (withEllipsis ("Load State")).setID (loadStateItem));
    menu.addItem (juce::PopupMenu::Item ("Reset to Default State").setID (resetStateItem));
    menu.addSeparator();
    juce::PopupMenu::Item quit ("Quit");
    quit.itemID                 = quitItem;
    quit.shortcutKeyDescription = "Ctrl+Q";
    menu.addItem (quit);

    // A menu takes the look of the component it is shown for only when it is that component's child.
    menu.setLookAndFeel (&lookAndFeel);
    // The choice arrives after this method has returned and the component may be gone by then,
    // hence the safe pointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&transportBar.menuButton),
                        [safeThis = juce::Component::SafePointer<MainComponent> (this)] (int chosen)
                        {
        if (safeThis == nullptr)
            return;

        switch (chosen)
        {
            case openItem: safeThis->showOpenDialog(); break;
            case renderItem: safeThis->showRenderDialog(); break;
            case settingsItem: safeThis->showAudioSettings(); break;
            case saveStateItem: safeThis->showStateFileChooser (true); break;
            case loadStateItem: safeThis->showStateFileChooser (false); break;
            case resetStateItem: safeThis->resetState(); break;
            case inputItem:
                safeThis->host.setInputMuted (! safeThis->host.isInputMuted());
                safeThis->transportBar.refresh();
                break;
            case quitItem: juce::JUCEApplicationBase::getInstance()->systemRequestedQuit(); break;
            default: break;
        }
    });
}

void MainComponent::showStateFileChooser (bool save)
{
    const juce::File last (settings.getValue (lastStateFileKey));
    chooser = std::make_unique<juce::FileChooser> (save ? "Save the current state" : "Load a saved state",
                                                   last == juce::File() ? lastFolder() : last);
    const auto chooserFlags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                         | juce::FileBrowserComponent::warnAboutOverwriting
                                   : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (chooserFlags,
                          [this, save] (const juce::FileChooser& fileChooser)
                          {
        const auto file = fileChooser.getResult();
        if (file == juce::File())
            return;

        // Stored before the file is touched, so a file that fails to save or load is still where
        // the next dialog starts.
        settings.setValue (lastStateFileKey, file.getFullPathName());
        juce::MemoryBlock state;

        if (save)
        {
            host.getProcessor().getStateInformation (state);
            if (! file.replaceWithData (state.getData(), state.getSize()))
                transportBar.showMessage ("\"" + file.getFileName() + "\" could not be written.");
        }
        else if (const auto read = Render::readBoundedFile (file, Render::largestStateFileBytes, state); read.failed())
        {
            // A failed read ends here, before setStateInformation, and leaves the processor's
            // state as it was.
            transportBar.showMessage ("\"" + file.getFileName() + "\" could not be read: " + read.getErrorMessage() + ".");
        }
        else
        {
            host.getProcessor().setStateInformation (state.getData(), (int) state.getSize());
        }
    });
}

void MainComponent::resetState()
{
    // A new processor's state is the default one.
    std::unique_ptr<juce::AudioProcessor> fresh (createPluginFilter());
    juce::MemoryBlock state;
    fresh->getStateInformation (state);
    host.getProcessor().setStateInformation (state.getData(), (int) state.getSize());
}

void MainComponent::saveState()
{
    // The loop flag lives in the player and reaches the settings only here, unlike the two paths,
    // which are stored as they change.
    settings.setValue (loopKey, host.getFilePlayer().isLooping());
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Of several files dropped at once, the first is opened; what it is gets judged when it opens.
    return ! files.isEmpty();
}

void MainComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    fileHovering = true;
    repaint();
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    fileHovering = false;
    repaint();
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    fileHovering = false;
    repaint();

    if (! files.isEmpty())
        openFile (juce::File (files[0]));
}

bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The comparison includes modifiers, so only a bare space toggles playback. Returning true
    // uses the key up.
    if (key == juce::KeyPress::spaceKey)
    {
        transportBar.togglePlayPause();
        return true;
    }

    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        return true;
    }

    if (key == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
    {
        showOpenDialog();
        return true;
    }

    if (key == juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0))
    {
        showRenderDialog();
        return true;
    }

    // The editor hears these itself while it has the focus; this serves the rest of the window.
    if (auto* pelmara = dynamic_cast<PelmaraAudioProcessor*> (&host.getProcessor()))
        if (Tolvane::handleUndoKeys (pelmara->getEditHistory(), key))
        {
            if (editor != nullptr)
                editor->repaint();
            return true;
        }

    return false;
}

void MainComponent::resized()
{
    // Moving the editor below calls componentMovedOrResized at once. Without the flag that would
    // resize the window to fit the editor and undo a size the window manager imposed.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    // A window manager may impose a size off the window's own proportions: the editor then keeps its 16:9
    // inside what is left above the bar, centred.
    auto area      = getLocalBounds();
    const auto bar = TransportBar::heightForWidth (getWidth());
    transportBar.setBounds (area.removeFromBottom (bar));

    if (editor != nullptr)
    {
        // The tighter side decides. With 1000 by 450 free, the height allows 800, so the editor is
        // 800 by 450 with 100 pixels free on each side. With 800 by 600 free, the width decides
        // and the 150 spare pixels stay below, as withY (0) keeps the editor at the top. The lower
        // limit of 1 holds when the bar leaves no height.
        const auto width = juce::jmax (1, juce::jmin (area.getWidth(), juce::roundToInt (area.getHeight() * 16.0 / 9.0)));
        editor->setBounds (area.withSizeKeepingCentre (width, editorHeightFor (width)).withY (0));
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it has to cover its whole area, including the strips
    // the editor leaves free.
    g.fillAll (Colors::backgroundDark);
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (! fileHovering)
        return;

    // While a file is dragged over the window: where it goes and what happens to it.
    const auto area = getLocalBounds().toFloat().reduced (6.0f);
    g.setColour (Colors::backgroundDark.withAlpha (0.72f));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (Colors::bluePrimary);
    g.drawRoundedRectangle (area, 12.0f, 2.0f);
    g.setColour (Colors::textWhite);
    // The text grows with the window: 22 at a width of 800, 33 at 1200.
    g.setFont (interFont (22.0f * (float) getWidth() / 800.0f, juce::Font::bold));
    g.drawText ("Drop to play it through PELMARA", area, juce::Justification::centred, false);
}

void MainComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The editor's own corner resizer changes the editor alone: the window follows it.
    if (! wasResized || layingOut || &component != editor.get())
        return;

    // Only the editor's width counts; the height is worked out anew. At 1200 wide the window
    // becomes 675 high plus the bar, and resized then lays out both parts again.
    const auto width = editor->getWidth();
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        window->setSize (width, heightForWidth (width));
    else
        setSize (width, heightForWidth (width));
}
} // namespace Tolvane::App
