#include "OptionsMenu.h"

#include "ParameterGestures.h"

namespace Tolvane
{
namespace
{
constexpr const char* websiteUrl     = PELMARA_WEBSITE_URL;
constexpr const char* oversamplingID = "oversampling_2x";
} // namespace

OptionsMenu::OptionsMenu (juce::Component& header, juce::AudioProcessorValueTreeState& tree, PresetManager& presets,
                          std::function<void (bool)> oversamplingChanged, std::function<bool()> oversamplingActive)
    : owner (header),
      parameters (tree),
      presetManager (presets),
      onOversamplingChanged (std::move (oversamplingChanged)),
      oversamplingActiveProvider (std::move (oversamplingActive))
{
}

HeaderMenu OptionsMenu::create()
{
    const auto ticked = oversamplingActiveProvider ? oversamplingActiveProvider() : false;

    HeaderMenu result;
    result.menu.addItem (resetItem, "Reset to Default State");
    result.menu.addSeparator();
    result.menu.addItem (oversamplingItem, "2x Polyphase Oversampling (Anti-Aliasing)", true, ticked);
    result.menu.addSeparator();
    result.menu.addItem (copyAToBItem, "Copy State A to B");
    result.menu.addItem (aboutItem, "About PELMARA TOLVANE");

    // The owner holds this menu, so while the owner lives so does this.
    result.onResult = [this, safeOwner = juce::Component::SafePointer<juce::Component> (&owner), ticked] (int chosen)
    {
        if (safeOwner != nullptr)
            handleChoice (chosen, ticked);
    };

    return result;
}

void OptionsMenu::handleChoice (int chosen, bool oversamplingTicked)
{
    switch (chosen)
    {
        case resetItem:
            changeAllInGesture (parameters.processor, [this] { presetManager.loadPreset (0); });
            owner.repaint();
            break;
        case oversamplingItem:
            if (onOversamplingChanged)
                changeInGesture (parameters.getParameter (oversamplingID),
                                 [this, oversamplingTicked] { onOversamplingChanged (! oversamplingTicked); });
            break;
        case copyAToBItem:
            presetManager.copyAToB();
            owner.repaint();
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
} // namespace Tolvane
