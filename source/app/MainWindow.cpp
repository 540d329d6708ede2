/*
 * Holds the content in a natively titled window and ties the window's height to its width.
 * Resizing by the user passes through checkBounds(), while the constructor applies the same limits
 * and height formula itself after restoring the saved placement. saveState() stores that placement
 * and has the content add its own setting.
 */
#include "MainWindow.h"

#include "ui/Colors.h"

namespace Tolvane::App
{
namespace
{
const char* const windowStateKey = "windowState";
} // namespace

//==============================================================================
void MainWindow::Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                           const juce::Rectangle<int>&, bool isStretchingTop, bool,
                                           bool isStretchingBottom, bool)
{
    // Bar height depends on width and width on bar height, so a vertical drag repeats the
    // calculation to let them settle. With a bar of 60, a height of 735 gives (735 - 60) * 16 / 9
    // = 1200.
    auto width = bounds.getWidth();

    // Dragged only up or down: the height leads and the width follows it.
    if ((isStretchingTop || isStretchingBottom) && bounds.getWidth() == previous.getWidth())
        for (int i = 0; i < 3; ++i)
            width = juce::roundToInt ((bounds.getHeight() - TransportBar::heightForWidth (width)) * 16.0 / 9.0);

    width             = juce::jlimit (MainComponent::minimumWidth, MainComponent::maximumWidth, width);
    const auto height = MainComponent::heightForWidth (width);

    // Dragging the top edge keeps the bottom edge in place; otherwise the top stays put.
    if (isStretchingTop)
        bounds.setTop (bounds.getBottom() - height);
    else
        bounds.setHeight (height);

    bounds.setWidth (width);
}

MainWindow::MainWindow (PluginHost& host, juce::PropertySet& settingsToUse)
    : juce::DocumentWindow ("PELMARA", Colors::backgroundDark, juce::DocumentWindow::allButtons),
      settings (settingsToUse),
      content (host, settingsToUse)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setConstrainer (&constrainer);
    addKeyListener (&content);

    // With no usable saved state, the window is centred at the size it took from the content.
    if (! restoreWindowStateFromString (settings.getValue (windowStateKey)))
        centreWithSize (getWidth(), getHeight());

    // A restored size from another screen still keeps the editor at 16:9.
    const auto width = juce::jlimit (MainComponent::minimumWidth, MainComponent::maximumWidth, getWidth());
    if (getHeight() != MainComponent::heightForWidth (width) || width != getWidth())
        setSize (width, MainComponent::heightForWidth (width));
}

MainWindow::~MainWindow()
{
    // The content is a member, destroyed before the window base, so the base must let go of it
    // first.
    removeKeyListener (&content);
    clearContentComponent();
}

void MainWindow::saveState()
{
    settings.setValue (windowStateKey, getWindowStateAsString());
    content.saveState();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}
} // namespace Tolvane::App
