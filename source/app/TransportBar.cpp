/*
 * Shows and drives the file player and the audio input from the bar under the editor. The bar
 * keeps no playback state of its own: clicks change the FilePlayer or the PluginHost, and
 * refresh(), run by a timer and after some clicks, reads their state back into the buttons, the
 * position bar and the texts. Actions that need a window leave through callbacks such as onOpen,
 * which may be unset. Sizes in paint() and resized() follow scale(), which comes from the bar's
 * height, so the owner should size it with heightForWidth().
 */
#include "TransportBar.h"

#include "AppLookAndFeel.h"
#include "DevicePolicy.h"
#include "ui/Colors.h"
#include "ui/CustomLookAndFeel.h"

namespace Tolvane::App
{
namespace
{
constexpr int baseHeight    = 66; // at the editor's smallest width, 800
constexpr int messageShowMs = 8000;

// Rounds down to whole seconds and treats negative times as 0. 65.9 gives "1:05"; 3725 gives 1
// hour, 62 % 60 = 2 minutes and 5 seconds, so "1:02:05".
juce::String formatTime (double seconds)
{
    const auto whole     = (int) std::floor (juce::jmax (0.0, seconds));
    const auto hours     = whole / 3600;
    const auto minutes   = (whole / 60) % 60;
    const auto secs      = whole % 60;
    const auto twoDigits = [] (int value) { return juce::String (value).paddedLeft ('0', 2); };

    if (hours > 0)
        return juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (secs);

    return juce::String (minutes) + ":" + twoDigits (secs);
}
} // namespace

//==============================================================================
TransportButton::TransportButton (const juce::String& name, Symbol symbolToDraw)
    : juce::Button (name),
      symbol (symbolToDraw)
{
    // Space belongs to play/pause, not to whichever button was clicked last.
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// refresh() calls this on each timer tick, so it repaints only on a real change.
void TransportButton::setShowsPause (bool shouldShowPause)
{
    if (showsPause != shouldShowPause)
    {
        showsPause = shouldShowPause;
        repaint();
    }
}

void TransportButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto face = getLocalBounds().toFloat().reduced (0.5f);
    CustomLookAndFeel::drawButtonFace (g, face, juce::jmin (6.0f, face.getHeight() * 0.25f), getToggleState(),
                                       isHighlighted && isEnabled(), isDown);

    // The symbols are sized from this box, 36% of the face's height, so they grow with the button.
    const auto size = face.getHeight() * 0.36f;
    const auto box  = juce::Rectangle<float> (size, size).withCentre (face.getCentre());
    g.setColour (isEnabled() ? (getToggleState() ? Colors::textWhite : Colors::textLight) : Colors::textDim);

    juce::Path path;
    switch (symbol)
    {
        case Symbol::playPause:
            if (showsPause)
            {
                // Each bar takes 32% of the box's width, which leaves a gap of 36% between them.
                const auto bar = box.getWidth() * 0.32f;
                path.addRoundedRectangle (box.withWidth (bar), 1.0f);
                path.addRoundedRectangle (box.withTrimmedLeft (box.getWidth() - bar), 1.0f);
            }
            else
            {
                // The triangle sits a little to the right, as its weight lies towards the flat
                // side: its centre of area falls at about 42% of the box's width instead of 33%.
                path.addTriangle (box.getX() + size * 0.1f, box.getY(), box.getX() + size * 0.1f, box.getBottom(),
                                  box.getRight() + size * 0.05f, box.getCentreY());
            }
            g.fillPath (path);
            break;

        case Symbol::stop: g.fillRoundedRectangle (box.reduced (size * 0.06f), 1.5f); break;

        case Symbol::loop:
        {
            // Two arcs chasing each other round, each with its arrow head.
            const auto radius = size * 0.55f;
            const auto centre = box.getCentre();
            const auto stroke = juce::jmax (1.4f, size * 0.13f);
            // Angles run clockwise from twelve o'clock, in radians. The arcs start half a turn
            // apart and sweep 2.3 each, out of 3.14 available, so about 0.84 stays open after each
            // for the arrow head.
            for (auto start : { 0.35f, juce::MathConstants<float>::pi + 0.35f })
            {
                juce::Path arc;
                arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + 2.3f, true);
                g.strokePath (arc, juce::PathStrokeType (stroke, juce::PathStrokeType::curved,
                                                         juce::PathStrokeType::rounded));

                const auto tip   = centre.getPointOnCircumference (radius, start + 2.3f);
                // A quarter turn on from the tip's own angle is the direction of travel along the
                // circle. The head's point lies that way and its other two corners 2.2 radians to
                // either side, which puts them behind the tip.
                const auto ahead = start + 2.3f + juce::MathConstants<float>::halfPi;
                juce::Path head;
                head.addTriangle (tip.getPointOnCircumference (stroke * 2.0f, ahead),
                                  tip.getPointOnCircumference (stroke * 1.6f, ahead - 2.2f),
                                  tip.getPointOnCircumference (stroke * 1.6f, ahead + 2.2f));
                g.fillPath (head);
            }
            break;
        }

        case Symbol::menu:
            for (int row = 0; row < 3; ++row)
                g.fillRoundedRectangle (box.getX(), box.getY() + box.getHeight() * (0.1f + 0.35f * (float) row),
                                        box.getWidth(), juce::jmax (1.5f, size * 0.12f), 1.0f);
            break;
    }
}

//==============================================================================
void PositionBar::setProportion (double newProportion)
{
    newProportion = juce::jlimit (0.0, 1.0, newProportion);
    // Moves of less than a quarter pixel are skipped to save repaints: at 400 pixels wide and a
    // file of 240 seconds that is 0.15 seconds. The old value is kept when skipping, so small
    // steps add up until they count. Before the bar has a width, nothing is stored.
    if (std::abs (newProportion - proportion) * getWidth() >= 0.25)
    {
        proportion = newProportion;
        repaint();
    }
}

void PositionBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The track is shorter than the component by half its height at each end, which leaves the
    // knob room at both extremes. seekTo() uses the same inset and has to change with it.
    const auto track  = bounds.withSizeKeepingCentre (bounds.getWidth() - bounds.getHeight(),
                                                      juce::jmax (3.0f, bounds.getHeight() * 0.28f));
    const auto radius = track.getHeight() * 0.5f;

    g.setColour (Colors::knobTrack);
    g.fillRoundedRectangle (track, radius);
    g.setColour (Colors::borderSubtle);
    g.drawRoundedRectangle (track, radius, 1.0f);

    if (! isEnabled())
        return;

    const auto played = track.withWidth ((float) proportion * track.getWidth());
    // The gradient's end is held at least one pixel from its start, so the two points do not
    // coincide while nothing has been played.
    g.setGradientFill (juce::ColourGradient (Colors::blueDim, track.getX(), 0.0f, Colors::bluePrimary,
                                             juce::jmax (track.getX() + 1.0f, played.getRight()), 0.0f, false));
    g.fillRoundedRectangle (played, radius);

    const auto knob = juce::Rectangle<float> (bounds.getHeight() * 0.62f, bounds.getHeight() * 0.62f)
                          .withCentre ({ played.getRight(), track.getCentreY() });
    g.setColour (Colors::blueGlow);
    g.fillEllipse (knob.expanded (2.5f));
    g.setColour (Colors::textWhite);
    g.fillEllipse (knob);
}

void PositionBar::mouseDown (const juce::MouseEvent& event)
{
    seekTo (event.position.x);
}

void PositionBar::mouseDrag (const juce::MouseEvent& event)
{
    seekTo (event.position.x);
}

// Turns a mouse position into a proportion of the track. At 400 by 12 pixels the inset is 6 and
// the track 388, so x = 200 gives 194 / 388 = 0.5; clicks in the insets clamp to 0 or 1. A drag
// calls onSeek for each movement, so the player follows the mouse.
void PositionBar::seekTo (float x)
{
    if (! isEnabled())
        return;

    const auto inset = (float) getHeight() * 0.5f;
    // Keeps the division below defined when the bar is no wider than it is high.
    const auto width = juce::jmax (1.0f, (float) getWidth() - 2.0f * inset);
    proportion       = juce::jlimit (0.0, 1.0, (double) ((x - inset) / width));
    repaint();

    if (onSeek)
        onSeek (proportion);
}

//==============================================================================
TransportBar::TransportBar (PluginHost& hostToShow) : host (hostToShow)
{
    openButton.setButtonText (withEllipsis ("Open"));
    renderButton.setButtonText (withEllipsis ("Render to File"));
    for (auto* button : std::initializer_list<juce::Button*> { &openButton, &playButton, &stopButton, &loopButton,
                                                               &renderButton, &inputButton, &menuButton })
    {
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
    addAndMakeVisible (positionBar);

    openButton.setTooltip ("Open an audio file (Ctrl+O), or drop one on the window");
    playButton.setTooltip ("Play / pause (Space)");
    stopButton.setTooltip ("Stop and go back to the start");
    loopButton.setTooltip ("Loop the file");
    renderButton.setTooltip ("Write the file processed with the current settings (Ctrl+R)");
    inputButton.setTooltip ("The audio input is muted against feedback; click to hear it through PELMARA");
    menuButton.setTooltip ("More");

    // The button flips its own state before onClick runs, so the handler reads the new value.
    loopButton.setClickingTogglesState (true);
    loopButton.onClick = [this] { host.getFilePlayer().setLooping (loopButton.getToggleState()); };
    playButton.onClick = [this] { togglePlayPause(); };
    stopButton.onClick = [this]
    {
        host.getFilePlayer().stop();
        refresh();
    };
    openButton.onClick = [this]
    {
        if (onOpen)
            onOpen();
    };
    renderButton.onClick = [this]
    {
        if (onRender)
            onRender();
    };
    menuButton.onClick = [this]
    {
        if (onShowMenu)
            onShowMenu();
    };
    // This button does not toggle itself; refresh() lights it from the host's state.
    inputButton.onClick = [this]
    {
        host.setInputMuted (! host.isInputMuted());
        refresh();
    };
    // A proportion of 0.25 in a file of 240 seconds seeks to 60 seconds.
    positionBar.onSeek = [this] (double proportion)
    {
        auto& player = host.getFilePlayer();
        player.setPositionSeconds (proportion * player.getLengthSeconds());
    };

    host.getDeviceManager().addChangeListener (this);
    refresh();
    startTimerHz (refreshRateHz);
}

// The device manager belongs to the host, so the host has to outlive the bar.
TransportBar::~TransportBar()
{
    host.getDeviceManager().removeChangeListener (this);
}

// Widths under 800 keep the base height. A width of 1000 has an editor scale of 1.25, so the bar
// gets 66 * 1.125 = 74.25, rounded to 74.
int TransportBar::heightForWidth (int width)
{
    // Grows at half the editor's rate: 66 px at 800 wide, 99 px at 1600.
    const auto editorScale = juce::jmax (1.0, (double) width / 800.0);
    return juce::roundToInt (baseHeight * (1.0 + 0.5 * (editorScale - 1.0)));
}

// 1 at 66 pixels high and 1.5 at 99. It ignores the width, so a height that does not suit the
// width would crowd or spread the controls.
float TransportBar::scale() const
{
    return (float) getHeight() / (float) baseHeight;
}

// A new message replaces the one showing and starts its eight seconds afresh.
void TransportBar::showMessage (const juce::String& newMessage)
{
    message        = newMessage;
    messageShownAt = juce::Time::getMillisecondCounter();
    repaint();
}

void TransportBar::togglePlayPause()
{
    auto& player = host.getFilePlayer();

    if (player.hasFile() && ! host.hasOutputDevice())
        showMessage ("No audio output device: nothing can play. Choose one in Audio Settings; Render to File works.");
    else
        player.togglePlayPause();

    refresh();
}

// Copies the state of the player and the host into the controls; safe to call at any time on the
// message thread, as it changes neither of them.
void TransportBar::refresh()
{
    auto& player      = host.getFilePlayer();
    const auto loaded = player.hasFile();
    const auto length = player.getLengthSeconds();

    playButton.setEnabled (loaded);
    stopButton.setEnabled (loaded);
    positionBar.setEnabled (loaded);
    renderButton.setEnabled (loaded);
    // Without a device the file would not move: it is not shown as playing.
    const auto playing = player.isPlaying() && host.hasOutputDevice();
    playButton.setShowsPause (playing);
    playButton.setTooltip (playing ? "Pause (Space)" : "Play (Space)");
    // No notification, as this only mirrors the player; with one, the button's onClick would call
    // setLooping() in turn.
    loopButton.setToggleState (player.isLooping(), juce::dontSendNotification);
    // With no length to divide by, the bar goes to the start.
    positionBar.setProportion (length > 0.0 ? player.getPositionSeconds() / length : 0.0);

    // Lit while the live input reaches the processor; there is nothing to unmute on a device without inputs.
    const auto muted    = host.isInputMuted();
    const auto hasInput = host.hasInputDevice();
    inputButton.setEnabled (hasInput);
    inputButton.setButtonText (! hasInput ? "No input" : (muted ? "Input muted" : "Input live"));
    inputButton.setToggleState (hasInput && ! muted, juce::dontSendNotification);

    // Called many times a second: the text areas repaint only when what they show has changed.
    auto shown = describeShownText();

    // Times are compared as shown, in whole seconds, so during playback the texts repaint about
    // once a second and not on each tick.
    if (shown != shownText)
    {
        shownText = std::move (shown);
        repaint (titleArea.getUnion (timeArea).getUnion (statusArea));
    }
}

// Builds a key for what paint() writes in the text areas. A changing text added to paint() needs a
// place here too, or it would stay stale on screen. The full path is used although only the file
// name is drawn, so files of the same name in two folders count as different.
juce::String TransportBar::describeShownText() const
{
    auto& player = host.getFilePlayer();
    juce::String shown;

    if (isMessageShowing())
        shown << "message:" << message;
    else if (player.hasFile())
        shown << "file:" << player.getFile().getFullPathName();

    if (player.hasFile())
        shown << "\n" << formatTime (player.getPositionSeconds()) << " / " << formatTime (player.getLengthSeconds());

    return shown << "\n" << describeOpenDevice (host.getDeviceManager());
}

bool TransportBar::isMessageShowing() const
{
    // Unsigned subtraction stays right when the 32-bit millisecond counter wraps: shown at
    // 4294967000 and read at 704, the difference is 296 + 704 = 1000.
    return message.isNotEmpty() && juce::Time::getMillisecondCounter() - messageShownAt < (juce::uint32) messageShowMs;
}

void TransportBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto s      = scale();

    g.setGradientFill (juce::ColourGradient (Colors::panelBackground, 0.0f, 0.0f, Colors::backgroundDark, 0.0f,
                                             bounds.getBottom(), false));
    g.fillRect (bounds);
    g.setColour (Colors::borderSubtle);
    g.fillRect (bounds.withHeight (1.0f));

    auto& player = host.getFilePlayer();

    // A message takes the title's place while it lasts, ahead of the file name and the hint; the
    // time on the right stays.
    if (isMessageShowing())
    {
        g.setColour (Colors::blueBright);
        g.fillRoundedRectangle (titleArea.toFloat().withWidth (3.0f * s).reduced (0.0f, 2.0f * s), 1.5f * s);
        g.setColour (Colors::textWhite);
        g.setFont (interFont (12.5f * s, juce::Font::bold));
        g.drawFittedText (message, titleArea.withTrimmedLeft (juce::roundToInt (9.0f * s)),
                          juce::Justification::centredLeft, 1, 0.8f);
    }
    else if (player.hasFile())
    {
        g.setColour (Colors::textLight);
        g.setFont (interFont (13.0f * s, juce::Font::bold));
        g.drawFittedText (player.getFile().getFileName(), titleArea, juce::Justification::centredLeft, 1, 0.8f);
    }
    else
    {
        g.setColour (Colors::textMuted);
        g.setFont (interFont (12.5f * s));
        g.drawFittedText ("Drop an audio file here, or open one with Ctrl+O", titleArea,
                          juce::Justification::centredLeft, 1, 0.8f);
    }

    if (player.hasFile())
    {
        g.setColour (Colors::textMuted);
        g.setFont (interFont (12.0f * s));
        g.drawText (formatTime (player.getPositionSeconds()) + " / " + formatTime (player.getLengthSeconds()), timeArea,
                    juce::Justification::centredRight, false);
    }

    // The device line: what the sound goes to, or plainly that there is nowhere for it to go.
    const auto device = describeOpenDevice (host.getDeviceManager());
    g.setFont (interFont (11.0f * s));
    // An empty description is taken to mean that no output device is open.
    if (device.isEmpty())
    {
        g.setColour (Colors::textLight);
        g.drawFittedText ("No audio output device: nothing can be heard. Render to File still works; "
                          "choose a device from the menu.",
                          statusArea, juce::Justification::centredLeft, 1, 0.8f);
    }
    else
    {
        g.setColour (Colors::textMuted);
        g.drawFittedText (device, statusArea, juce::Justification::centredLeft, 1, 0.8f);
    }
}

// Fixed widths are cut from both ends of the row and the middle takes the rest. At 800 by 66 the
// row is 776 wide; the left group takes 182, the right 264 and a last gap 6, leaving 324. There
// the position bar gets the lower 12 of 30 pixels, and above it the time gets 92 and the title
// 232.
void TransportBar::resized()
{
    const auto s       = scale();
    const auto margin  = juce::roundToInt (12.0f * s);
    const auto gap     = juce::roundToInt (6.0f * s);
    const auto control = juce::roundToInt (30.0f * s);

    auto area   = getLocalBounds().reduced (margin, 0);
    auto status = area.removeFromBottom (juce::roundToInt (20.0f * s));
    auto row    = area.withTrimmedTop (juce::roundToInt (8.0f * s));
    row         = row.withSizeKeepingCentre (row.getWidth(), control);

    openButton.setBounds (row.removeFromLeft (juce::roundToInt (62.0f * s)));
    row.removeFromLeft (gap * 2);
    for (auto* button : { &playButton, &stopButton, &loopButton })
    {
        button->setBounds (row.removeFromLeft (control));
        row.removeFromLeft (gap);
    }

    menuButton.setBounds (row.removeFromRight (control));
    row.removeFromRight (gap);
    inputButton.setBounds (row.removeFromRight (juce::roundToInt (92.0f * s)));
    row.removeFromRight (gap);
    renderButton.setBounds (row.removeFromRight (juce::roundToInt (118.0f * s)));
    row.removeFromRight (gap * 2);
    row.removeFromLeft (gap);

    auto middle = row;
    positionBar.setBounds (middle.removeFromBottom (juce::roundToInt (12.0f * s)));
    timeArea  = middle.removeFromRight (juce::roundToInt (92.0f * s));
    titleArea = middle;

    statusArea = status.withTrimmedLeft (openButton.getX() - margin);
}

// Receives only clicks on the bar's own surface, since its child components take theirs. The
// device line is tested first, so a right click there opens the audio settings and not the menu.
void TransportBar::mouseUp (const juce::MouseEvent& event)
{
    if (statusArea.contains (event.getPosition()))
    {
        if (onAudioSettings)
            onAudioSettings();
    }
    else if (event.mods.isPopupMenu() && onShowMenu)
    {
        onShowMenu();
    }
}

void TransportBar::timerCallback()
{
    refresh();

    if (message.isNotEmpty() && juce::Time::getMillisecondCounter() - messageShownAt >= (juce::uint32) messageShowMs)
    {
        // Clearing ends the message for good. If it were kept, it would show again for eight
        // seconds once the counter had gone all the way round, after about 50 days.
        message.clear();
        repaint();
    }
}

void TransportBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Brings the device line up to date at once; the buttons follow with the next timer tick.
    repaint();
}
} // namespace Tolvane::App
