#pragma once

#include "PluginHost.h"
#include "ui/FrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane::App
{
/** A square transport button that draws its symbol (play or pause, stop, loop, menu) in the editor's palette. */
class TransportButton : public juce::Button
{
public:
    enum class Symbol
    {
        playPause,
        stop,
        loop,
        menu
    };

    TransportButton (const juce::String& name, Symbol symbol);

    /** For the play button: shows pause while the file plays. */
    void setShowsPause (bool shouldShowPause);
    bool isShowingPause() const noexcept { return showsPause; }

private:
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    Symbol symbol;
    bool showsPause = false;
};

/** The file's position: a track that fills as the file plays; a click or drag moves the play position. */
class PositionBar : public juce::Component
{
public:
    /** Proportion played, 0 ... 1. */
    void setProportion (double proportion);
    double getProportion() const noexcept { return proportion; }

    /** Called with the proportion the user clicked or dragged to. */
    std::function<void (double)> onSeek;

private:
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void seekTo (float x);

    double proportion = 0.0;
};

/** The strip under the editor: open, play/pause, stop, loop, the file's name, time and position, Render to
    File, the live-input switch and the menu, with the device's state and messages for the user below. */
class TransportBar : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    explicit TransportBar (PluginHost& host);
    ~TransportBar() override;

    /** The bar's height for a window of this width. */
    static int heightForWidth (int width);

    /** Shows a message for the user (an error or a result) in place of the file name for a while. */
    void showMessage (const juce::String& message);
    const juce::String& getMessage() const noexcept { return message; }

    /** Brings the controls up to date with the player and the device. */
    void refresh();

    /** Plays or pauses the file; without an output device it says that nothing can be heard instead. */
    void togglePlayPause();

    std::function<void()> onOpen;
    std::function<void()> onRender;
    std::function<void()> onShowMenu;
    std::function<void()> onAudioSettings;

    TransportButton playButton { "Play", TransportButton::Symbol::playPause };
    TransportButton stopButton { "Stop", TransportButton::Symbol::stop };
    TransportButton loopButton { "Loop", TransportButton::Symbol::loop };
    TransportButton menuButton { "Menu", TransportButton::Symbol::menu };
    juce::TextButton openButton;
    juce::TextButton renderButton;
    juce::TextButton inputButton { "Input muted" };
    PositionBar positionBar;

private:
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    float scale() const;
    juce::String describeShownText() const;
    bool isMessageShowing() const;

    PluginHost& host;
    juce::Rectangle<int> titleArea, timeArea, statusArea;
    juce::String message, shownText;
    juce::uint32 messageShownAt = 0;

    // Last, so no blank reaches a half-destroyed bar.
    static constexpr int refreshRateHz = 15;
    FrameClock frameClock { *this, *this, (double) refreshRateHz, [this] { timerCallback(); } };
};
} // namespace Tolvane::App
