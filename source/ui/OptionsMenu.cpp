/*
 * Builds the header's options menu from the state at that moment and carries out the item chosen
 * later. create reads the parameters, the preset manager and the edit history, and hands the ticks
 * it drew to handleChoice, which acts on those and sends preset items on to handlePresetChoice.
 * Dialogs are asynchronous and reached through function objects: an answer comes back after the
 * call has returned, so its wrapper first checks that the header still exists. Parameter writes
 * and preset loads run inside gesture helpers. Preset problems come back as text, with an empty
 * string for success, and end in report.
 */
#include "OptionsMenu.h"

#include "ParameterGestures.h"
#include "core/ParameterTable.h"
#include "dsp/LinearPhaseDesign.h"

namespace Tolvane
{
namespace
{
constexpr const char* websiteUrl     = PELMARA_WEBSITE_URL;
constexpr const char* oversamplingID = ParameterIDs::oversampling2x;
constexpr const char* saturationID   = ParameterIDs::saturation;
constexpr const char* phaseModeID    = ParameterIDs::phaseMode;
} // namespace

OptionsMenu::OptionsMenu (juce::Component& header, juce::AudioProcessorValueTreeState& tree, PresetManager& presets,
                          std::function<void (bool)> oversamplingChanged, std::function<bool()> oversamplingActive)
    : owner (header),
      parameters (tree),
      presetManager (presets),
      onOversamplingChanged (std::move (oversamplingChanged)),
      oversamplingActiveProvider (std::move (oversamplingActive))
{
    // Default dialogs, held as function objects: callers check each for being empty, and with no
    // replaceConfirmer a save over another preset goes ahead unasked.
    nameAsker = [this] (auto& title, auto& initial, auto onName) { askForName (title, initial, std::move (onName)); };
    fileAsker = [this] (auto onFile) { askForFile (std::move (onFile)); };
    problemShower = [this] (const juce::String& problem)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset", problem, "OK", &owner,
                                                nullptr);
    };
    replaceConfirmer = [this] (const juce::String& question, std::function<void()> onYes)
    {
        // With a callback given, the box returns at once and answers later: 1 for Replace, 0 for
        // Cancel.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset", question,
                                            "Replace", "Cancel", &owner,
                                            juce::ModalCallbackFunction::create (
                                                [onYes = std::move (onYes)] (int result)
                                                {
            if (result != 0)
                onYes();
                                            }));
    };
}

HeaderMenu OptionsMenu::create()
{
    // Read once and kept with the menu: a choice flips the tick the user saw, not whatever the
    // parameter has become. If automation switches saturation off while a ticked menu is open,
    // choosing it still writes off.
    const auto ticked         = oversamplingActiveProvider ? oversamplingActiveProvider() : false;
    const auto saturated      = isSaturationOn();
    // Both callbacks have to be set, as calling an empty std::function throws; otherwise the item
    // is greyed out and unticked.
    const auto canShowRemoved = removedSpectrumShownProvider && onRemovedSpectrumChanged;
    const auto removed        = canShowRemoved && removedSpectrumShownProvider();

    HeaderMenu result;
    addEditItems (result.menu);
    result.menu.addSeparator();
    addPresetItems (result.menu);
    result.menu.addSeparator();
    result.menu.addItem (resetItem, "Reset to Default State");
    result.menu.addSeparator();
    result.menu.addItem (saturationItem, "Saturation (tanh)", true, saturated);
    // Only the saturation is oversampled: without it the option has nothing to do.
    result.menu.addItem (oversamplingItem, "2x Polyphase Oversampling (Anti-Aliasing)", saturated, ticked);
    result.menu.addSeparator();
    addPhaseModeItems (result.menu);
    result.menu.addSeparator();
    result.menu.addItem (removedSpectrumItem, "Show Removed Spectrum", canShowRemoved, removed);
    result.menu.addSeparator();
    result.menu.addItem (copyAToBItem, "Copy State A to B");
    result.menu.addItem (aboutItem, "About PELMARA TOLVANE");

    // The owner holds this menu, so while the owner lives so does this.
    result.onResult = [this, safeOwner = juce::Component::SafePointer<juce::Component> (&owner), ticked, saturated,
                       removed] (int chosen)
    {
        // The check comes before anything touches this object, as the header may have been deleted
        // while the menu was open.
        if (safeOwner != nullptr)
            handleChoice (chosen, ticked, saturated, removed);
    };

    return result;
}

bool OptionsMenu::isSaturationOn() const
{
    const auto* saturation = parameters.getParameter (saturationID);
    // An absent parameter counts as on, which leaves the oversampling item enabled.
    return saturation == nullptr || saturation->getValue() > 0.5f;
}

void OptionsMenu::handleChoice (int chosen, bool oversamplingTicked, bool saturationTicked, bool removedTicked)
{
    // Dismissing the menu gives 0, which falls to the default case and does nothing.
    switch (chosen)
    {
        case saturationItem:
            if (auto* saturation = parameters.getParameter (saturationID))
                changeInGesture (saturation, [saturation, saturationTicked]
                                 { saturation->setValueNotifyingHost (saturationTicked ? 0.0f : 1.0f); });
            owner.repaint();
            break;
        case resetItem:
            changeAllInGesture (
                parameters.processor, [this] { presetManager.loadPreset (0); }, "Reset");
            owner.repaint();
            break;
        case oversamplingItem:
            // The parameter is not written here: the callback gets the new state, and the gesture
            // on the parameter spans that call.
            if (onOversamplingChanged)
                changeInGesture (parameters.getParameter (oversamplingID),
                                 [this, oversamplingTicked] { onOversamplingChanged (! oversamplingTicked); });
            break;
        case copyAToBItem:
            changeAllInGesture (
                parameters.processor, [this] { presetManager.copyAToB(); }, "Copy A to B");
            owner.repaint();
            break;
        case zeroLatencyItem:
        // A choice of two, not a toggle: picking the ticked one writes the same value again.
        case linearPhaseItem: setPhaseMode (chosen == linearPhaseItem); break;
        case undoItem:
        case redoItem:
            if (auto* history = editHistoryOf (parameters.processor))
                chosen == undoItem ? history->undo() : history->redo();
            owner.repaint();
            break;
        case savePresetItem:
        case renamePresetItem:
        case deletePresetItem:
        case importPresetItem: handlePresetChoice (chosen); break;
        case removedSpectrumItem:
            // A view setting, not a parameter: no gesture, no undo step.
            if (onRemovedSpectrumChanged)
                onRemovedSpectrumChanged (! removedTicked);
            break;
        case aboutItem:
            // Given the header, the box takes the editor's look-and-feel and opens over the editor.
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "PELMARA by TOLVANE",
                                                    getAboutMessage(), "OK", &owner, nullptr);
            break;
        default: break;
    }
}

void OptionsMenu::show (juce::Rectangle<int> areaInOwner)
{
    auto optionsMenu = create();
    optionsMenu.menu.setLookAndFeel (&owner.getLookAndFeel());
    // withTargetComponent also sets the target area to the whole header, so the narrower area has
    // to come after it, in screen coordinates.
    const auto options = juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (
        owner.localAreaToGlobal (areaInOwner));
    optionsMenu.menu.showMenuAsync (options, optionsMenu.onResult);
}

juce::String OptionsMenu::getAboutMessage()
{
    const juce::StringArray lines { juce::String ("PELMARA") + " v" + JucePlugin_VersionString,
                                    "Professional Precision Audio Filter",
                                    "High-Pass & Low-Pass Filtering with Advanced Curve & Resonance Control.",
                                    "",
                                    "Developed by TOLVANE STUDIO",
                                    "",
                                    juce::String ("Website: ") + websiteUrl,
                                    "",
                                    "Crafted with JUCE framework." };
    return lines.joinIntoString ("\n");
}

juce::String OptionsMenu::getLinearPhaseText (double sampleRate)
{
    // The processor reports 0 before playback is prepared, so the text assumes 44100 until then.
    // The latency is in samples: 4410 at 44100 shows as 100 ms.
    const auto rate    = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto latency = LinearPhaseSizes::forSampleRate (rate).latency();
    return "Linear Phase (" + juce::String (juce::roundToInt (1000.0 * latency / rate)) + " ms latency)";
}

//==============================================================================
void OptionsMenu::addPhaseModeItems (juce::PopupMenu& menu)
{
    const auto* mode  = parameters.getRawParameterValue (phaseModeID);
    // An absent parameter shows as Zero Latency; just one of the two items is ticked either way.
    const auto linear = mode != nullptr && mode->load() > 0.5f;

    menu.addItem (zeroLatencyItem, "Zero Latency", true, ! linear);
    menu.addItem (linearPhaseItem, getLinearPhaseText (parameters.processor.getSampleRate()), true, linear);
}

void OptionsMenu::setPhaseMode (bool linear)
{
    auto* parameter = parameters.getParameter (phaseModeID);
    if (parameter == nullptr)
        return;

    changeInGesture (parameter, [parameter, linear] { parameter->setValueNotifyingHost (linear ? 1.0f : 0.0f); });
}

void OptionsMenu::addEditItems (juce::PopupMenu& menu)
{
    auto* history   = editHistoryOf (parameters.processor);
    // An empty name means nothing to undo or redo and greys the item out; a step named "Reset"
    // shows as "Undo Reset".
    const auto undo = history != nullptr ? history->getUndoName() : juce::String();
    const auto redo = history != nullptr ? history->getRedoName() : juce::String();

    menu.addItem (undoItem, undo.isEmpty() ? "Undo" : "Undo " + undo, undo.isNotEmpty());
    menu.addItem (redoItem, redo.isEmpty() ? "Redo" : "Redo " + redo, redo.isNotEmpty());
}

void OptionsMenu::addPresetItems (juce::PopupMenu& menu)
{
    // Only user presets can be renamed or deleted; handlePresetChoice tests this again for the
    // rename.
    const auto isUser = presetManager.isCurrentPresetUser();

    menu.addItem (savePresetItem, "Save Preset...");
    menu.addItem (renamePresetItem, "Rename Preset...", isUser);
    menu.addItem (deletePresetItem, "Delete Preset", isUser);
    menu.addItem (importPresetItem, "Import Preset...");
}

void OptionsMenu::handlePresetChoice (int chosen)
{
    auto safeOwner = juce::Component::SafePointer<juce::Component> (&owner);
    // Wraps an action for a dialog's later answer: the returned function holds its own copies,
    // since this call has returned by then, and drops the answer if the header is gone.
    auto whileOpen = [this, safeOwner] (auto action)
    {
        return [this, safeOwner, action] (const auto& answer)
        {
            if (safeOwner != nullptr)
                action (answer);
            };
    };

    const auto current = presetManager.getCurrentPresetName();

    switch (chosen)
    {
        case savePresetItem:
            // A user preset offers its own name, so that confirming it updates that preset with no
            // question; any other starts with an empty box.
            if (nameAsker)
                nameAsker ("Save Preset", presetManager.isCurrentPresetUser() ? current : juce::String(),
                           whileOpen ([this] (const juce::String& name) { savePreset (name); }));
            break;
        case renamePresetItem:
            if (nameAsker && presetManager.isCurrentPresetUser())
                nameAsker ("Rename Preset", current,
                           whileOpen ([this] (const juce::String& name)
                                      { report (presetManager.renameCurrentUserPreset (name)); }));
            break;
        // Deletes at once, without a dialog; report still runs on success, as it also repaints the
        // header.
        case deletePresetItem: report (presetManager.deleteCurrentUserPreset()); break;
        case importPresetItem:
            if (fileAsker)
                fileAsker (whileOpen (
                    [this] (const juce::File& file)
                    {
                    // An empty name from import signals failure, and problem then holds the
                    // reason; a good import is loaded straight away.
                    juce::String problem;
                    const auto name = presetManager.getUserPresets().import (file, problem);
                    if (name.isEmpty())
                        report (problem);
                    else
                        changeAllInGesture (
                            parameters.processor, [this, name] { presetManager.loadUserPreset (name); }, "Preset Change");
                }));
            break;
        default: break;
    }
}

void OptionsMenu::savePreset (const juce::String& name)
{
    // existing has to be tested before its name is read. The name comparison ignores case: a
    // stored "Warm" is the current preset when the manager's current name is "warm".
    const auto existing  = presetManager.getUserPresets().find (name);
    const auto isCurrent = existing && presetManager.isCurrentPresetUser()
                           && existing->name.equalsIgnoreCase (presetManager.getCurrentPresetName());

    // Saving over the preset in the name box is the usual update; over another one, the user is asked first.
    if (! existing || isCurrent || ! replaceConfirmer)
        return storePreset (name);

    auto safeOwner = juce::Component::SafePointer<juce::Component> (&owner);
    // The question is answered after this call returns, so name is captured by value; the
    // reference may be dead by then.
    replaceConfirmer ("There is already a user preset \"" + existing->name + "\". Replace it?",
                      [this, safeOwner, name]
                      {
        if (safeOwner != nullptr)
            storePreset (name);
    });
}

// The action holds name by reference and so has to run before this returns; it must not be kept
// for later.
void OptionsMenu::storePreset (const juce::String& name)
{
    // Saving takes nothing back and sets nothing, but the name box changes: it is a step of its own.
    changeAllInGesture (
        parameters.processor, [this, &name] { report (presetManager.saveUserPreset (name)); }, "Save Preset");
}

void OptionsMenu::report (const juce::String& problem)
{
    // Runs for success too, because the preset name on show may have changed.
    owner.repaint();

    // Turns a bare phrase into a sentence: "name is empty" becomes "Name is empty."
    if (problem.isNotEmpty() && problemShower)
        problemShower (problem.substring (0, 1).toUpperCase() + problem.substring (1) + ".");
}

void OptionsMenu::askForName (const juce::String& title, const juce::String& initial,
                              std::function<void (const juce::String&)> onName)
{
    // nameDialog owns the window, as enterModalState is not told to delete it; a second request
    // replaces the first.
    nameDialog = std::make_unique<juce::AlertWindow> (title, "Name:", juce::MessageBoxIconType::NoIcon, &owner);
    nameDialog->setLookAndFeel (&owner.getLookAndFeel());
    nameDialog->addTextEditor ("name", initial);
    nameDialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    nameDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto* dialog = nameDialog.get();
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [dialog, onName = std::move (onName)] (int result)
                                       {
        if (result == 1)
            onName (dialog->getTextEditorContents ("name"));
    }));
}

void OptionsMenu::askForFile (std::function<void (const juce::File&)> onFile)
{
    // Has to be a member: launchAsync returns at once, and destroying the chooser would close it.
    // The second pattern admits files with any extension, which import then judges.
    fileChooser = std::make_unique<juce::FileChooser> ("Import Preset", juce::File(),
                                                       juce::String ("*") + UserPresetStore::fileExtension + ";*");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onFile = std::move (onFile)] (const juce::FileChooser& chooser)
                              {
        // Cancelling yields an empty File, and onFile is then not called.
        if (chooser.getResult() != juce::File())
            onFile (chooser.getResult());
    });
}
} // namespace Tolvane
