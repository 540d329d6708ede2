/*
 * Lays out, paints and drives the editor's top strip as ten hot zones, whose rectangles come from
 * a design 1486 units wide scaled to the current width. Mouse presses are tested against those
 * rectangles and keys arrive through one FocusZone child per zone; both routes meet in helpers
 * such as stepPreset, pressDelta, selectSlot and toggleBypass. Bypass, delta, slot and preset
 * state is read from outside, while the link toggle is kept here and sent out through its
 * callback. timerCallback compares remembered flags with the current values to decide when to
 * repaint. Delta is released before a preset step or slot change, and when bypass comes on.
 */
#include "HeaderComponent.h"

#include "Colors.h"
#include "InterFont.h"
#include "ParameterGestures.h"
#include "core/ParameterTable.h"

namespace Tolvane
{
namespace
{
constexpr const char* websiteUrl = PELMARA_WEBSITE_URL;
constexpr const char* bypassID   = ParameterIDs::bypass;
// Width the layout numbers were measured against: at 743 pixels the scale is 0.5, so a zone at x =
// 492 starts at 246. Height plays no part in the scale.
constexpr float designWidth      = 1486.0f;
// In pixels, not design units, so it does not shrink with the header.
constexpr int logoDragTolerance  = 6;

// Converts design units to header pixels by multiplying position and size alike, which keeps the
// gaps between zones in proportion.
juce::Rectangle<float> scaled (float x, float y, float w, float h, float s)
{
    return { x * s, y * s, w * s, h * s };
}

// Needs at least one point, because the first is read unconditionally to start the path; a single
// point adds no segment. The path stays open, as a chevron requires.
void strokePolyline (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    path.startNewSubPath (*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo (*it);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

// The radius runs to the middle of the stroke, so the ring reaches half the thickness further out
// and the same distance inwards.
void strokeRing (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace

// Initialisers run in the header's declaration order. The delta callbacks are declared before
// presetMenu, so they are already in place when its lambda, which calls releaseDelta, is handed
// over.
HeaderComponent::HeaderComponent (juce::AudioProcessorValueTreeState& tree, PresetManager& presets,
                                  std::function<void (bool)> linkChanged, std::function<void (bool)> oversamplingChanged,
                                  std::function<bool()> oversamplingActive, std::function<void (bool)> deltaChanged,
                                  std::function<bool()> deltaActive)
    : parameters (tree),
      presetManager (presets),
      onLinkChanged (std::move (linkChanged)),
      onDeltaChanged (std::move (deltaChanged)),
      deltaActiveProvider (std::move (deltaActive)),
      optionsMenu (*this, tree, presets, std::move (oversamplingChanged), std::move (oversamplingActive)),
      presetMenu (*this, tree, presets, [this] { releaseDelta(); })
{
    // Seeding both flags from the live state keeps the first tick from reporting a change that
    // never happened.
    lastBypassState = bypassRawValue() > 0.5f;
    lastDeltaState  = deltaActiveProvider ? deltaActiveProvider() : false;

    // Indexed by the Zone value, so this must follow the enum's order, where next comes before
    // preset, and not the tab order below.
    static constexpr const char* zoneNames[numZones] = { "Website",     "Previous preset",  "Next preset",
                                                         "Preset list", "Delta monitoring", "State A",
                                                         "State B",     "Link handles",     "Options",
                                                         "Bypass" };

    // Reading order, left to right: logo, previous, name, next, then the buttons.
    static constexpr Zone tabOrder[numZones] = { Zone::logo,  Zone::previous, Zone::preset, Zone::next,    Zone::delta,
                                                 Zone::slotA, Zone::slotB,    Zone::link,   Zone::options, Zone::bypass };

    // Walks the tab order but stores each child under its Zone value, so getFocusZone can index
    // directly. For example, Zone::next has value 2 but sits at i = 3 and gets focus order 4.
    // After this loop every slot is filled, which getFocusZone relies on when it dereferences.
    for (size_t i = 0; i < numZones; ++i)
    {
        const auto zone = tabOrder[i];
        auto& focusZone = focusZones[(size_t) zone];
        focusZone       = std::make_unique<FocusZone> (zoneNames[(size_t) zone]);
        // Counts from 1 because JUCE reads an explicit focus order of 0 as none set.
        focusZone->setExplicitFocusOrder ((int) i + 1);
        // The zone is captured by value, since the loop variable is gone by the time a key
        // arrives.
        focusZone->onKey = [this, zone] (const juce::KeyPress& key) { return handleZoneKey (zone, key); };
        addAndMakeVisible (*focusZone);
    }

    setRepaintsOnMouseActivity (true);
    startTimerHz (timerHz);
    repaint();
}

HeaderComponent::~HeaderComponent()
{
    // Ends the ticks before the members that timerCallback reads are destroyed; the Timer base
    // itself is only destroyed after them.
    stopTimer();
}

// Returns true when the key was used and false when it was not. Activation keys do what a click on
// the zone does.
bool HeaderComponent::handleZoneKey (Zone zone, const juce::KeyPress& key)
{
    // Arrows are checked before the activation test, which would otherwise turn them away. A
    // positive step moves forwards, a negative one backwards, and zero means the key is no arrow
    // step.
    if (zone == Zone::preset && arrowStep (key) != 0)
    {
        stepPreset (arrowStep (key) > 0);
        return true;
    }

    if (! isActivationKey (key))
        return false;

    switch (zone)
    {
        case Zone::logo:
            if (websiteOpener)
                websiteOpener (juce::URL (websiteUrl));
            break;
        case Zone::previous:
        case Zone::next: stepPreset (zone == Zone::next); break;
        case Zone::preset: showPresetMenu(); break;
        case Zone::delta: pressDelta(); break;
        case Zone::slotA:
        case Zone::slotB:
            changeAllParametersInGesture ([this, zone] { selectSlot (zone == Zone::slotA ? 0 : 1); }, "A/B Switch");
            break;
        case Zone::link:
            linkEnabled = ! linkEnabled;
            if (onLinkChanged)
                onLinkChanged (linkEnabled);
            repaint();
            break;
        case Zone::options: showOptionsMenu(); break;
        case Zone::bypass:
            // toggleBypass writes the parameter without opening a gesture itself, so both callers
            // wrap it in one.
            changeInGesture (parameters.getParameter (bypassID), [this] { toggleBypass(); });
            repaint();
            break;
    }

    return true;
}

// Shared by the chevrons and the arrow keys. Delta is released first and inside the same gesture,
// so the new preset is not met with delta monitoring still on.
void HeaderComponent::stepPreset (bool forwards)
{
    changeAllParametersInGesture (
        [this, forwards]
        {
        releaseDelta();
        presetManager.stepThroughAll (forwards);
        },
        "Preset Change");
    repaint();
}

// Wraps a change that may move many parameters at once, such as a preset or slot switch, under one
// step name.
void HeaderComponent::changeAllParametersInGesture (const std::function<void()>& change, const juce::String& stepName)
{
    changeAllInGesture (parameters.processor, change, stepName);
}

//==============================================================================
void HeaderComponent::resized()
{
    // paint derives the same scale from the width; the two must agree, or the glyphs drift away
    // from the zones that react to the mouse.
    const auto s = (float) getWidth() / designWidth;

    logoArea    = scaled (34.0f, 20.2f, 185.0f, 44.0f, s);
    prevArea    = scaled (492.0f, 20.0f, 54.0f, 42.0f, s);
    nextArea    = scaled (936.0f, 20.0f, 54.0f, 42.0f, s);
    // Spans the whole box, 492 to 990, and so contains both chevron zones (492 to 546 and 936 to
    // 990). Hit tests therefore have to rule out the chevrons before they accept this one.
    presetArea  = scaled (492.0f, 20.0f, 498.0f, 42.0f, s);
    deltaArea   = scaled (1044.5f, 22.0f, 36.0f, 36.0f, s);
    slotAArea   = scaled (1135.0f, 26.8f, 28.0f, 28.0f, s);
    slotBArea   = scaled (1179.0f, 26.8f, 28.0f, 28.0f, s);
    linkArea    = scaled (1250.5f, 27.0f, 42.0f, 26.0f, s);
    optionsArea = scaled (1336.0f, 21.0f, 38.0f, 38.0f, s);
    bypassArea  = scaled (1414.0f, 20.5f, 39.0f, 39.0f, s);

    // The preset zone is left out because its focus bounds differ from its painted area.
    for (auto zone : { Zone::logo, Zone::previous, Zone::next, Zone::delta, Zone::slotA, Zone::slotB, Zone::link,
                       Zone::options, Zone::bypass })
        getFocusZone (zone).setBounds (getArea (zone).toNearestInt());

    // The name's own stand-in lies between the chevrons, so three rings never overlap.
    getFocusZone (Zone::preset)
        .setBounds (presetArea.withLeft (prevArea.getRight()).withRight (nextArea.getX()).toNearestInt());
}

juce::Rectangle<float> HeaderComponent::getArea (Zone zone) const noexcept
{
    switch (zone)
    {
        case Zone::logo: return logoArea;
        case Zone::previous: return prevArea;
        case Zone::next: return nextArea;
        case Zone::preset: return presetArea;
        case Zone::delta: return deltaArea;
        case Zone::slotA: return slotAArea;
        case Zone::slotB: return slotBArea;
        case Zone::link: return linkArea;
        case Zone::options: return optionsArea;
        case Zone::bypass: return bypassArea;
    }

    // Reached only by a value outside the enum, which gets an empty rectangle.
    return {};
}

//==============================================================================
void HeaderComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.position;

    logoHover    = logoArea.contains (p);
    prevHover    = prevArea.contains (p);
    nextHover    = nextArea.contains (p);
    // The chevrons lie inside the preset box, so they are excluded here; otherwise the box would
    // light up along with them.
    presetHover  = presetArea.contains (p) && ! prevHover && ! nextHover;
    deltaHover   = deltaArea.contains (p);
    slotAHover   = slotAArea.contains (p);
    slotBHover   = slotBArea.contains (p);
    linkHover    = linkArea.contains (p);
    optionsHover = optionsArea.contains (p);
    bypassHover  = bypassArea.contains (p);

    const auto overAnyZone = logoHover || prevHover || nextHover || presetHover || deltaHover || slotAHover
                             || slotBHover || linkHover || optionsHover || bypassHover;
    setMouseCursor (overAnyZone ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void HeaderComponent::mouseExit (const juce::MouseEvent&)
{
    logoHover = prevHover = nextHover = presetHover = deltaHover = false;
    slotAHover = slotBHover = linkHover = optionsHover = bypassHover = false;
    // Leaving the header also drops a pending logo click.
    logoPressed                                                      = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

// Zones act on the press, except for the logo, which is only armed here and opens the website in
// mouseUp. The chevrons are tested before the preset box that encloses them; with the order
// reversed, a click on a chevron would open the menu.
void HeaderComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;

    if (logoArea.contains (p))
    {
        if (event.mods.isLeftButtonDown())
            logoPressed = true;
    }
    else if (prevArea.contains (p))
    {
        stepPreset (false);
    }
    else if (nextArea.contains (p))
    {
        stepPreset (true);
    }
    else if (presetArea.contains (p))
    {
        showPresetMenu();
    }
    else if (deltaArea.contains (p))
    {
        pressDelta();
    }
    else if (slotAArea.contains (p))
    {
        changeAllParametersInGesture ([this] { selectSlot (0); }, "A/B Switch");
    }
    else if (slotBArea.contains (p))
    {
        changeAllParametersInGesture ([this] { selectSlot (1); }, "A/B Switch");
    }
    else if (linkArea.contains (p))
    {
        // Flipped before the callback runs, so the listener receives the new state.
        linkEnabled = ! linkEnabled;
        if (onLinkChanged)
            onLinkChanged (linkEnabled);
        repaint();
    }
    else if (optionsArea.contains (p))
    {
        showOptionsMenu();
    }
    else if (bypassArea.contains (p))
    {
        changeInGesture (parameters.getParameter (bypassID), [this] { toggleBypass(); });
        repaint();
    }
}

// Moving more than 6 pixels from the press point disarms the logo for the rest of the press: 6
// still counts as a click, 7 does not, and dragging back does not re-arm it.
void HeaderComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (logoPressed && event.getDistanceFromDragStart() > logoDragTolerance)
        logoPressed = false;
}

void HeaderComponent::mouseUp (const juce::MouseEvent& event)
{
    // Worked out before logoPressed is cleared below. The release must also land on the logo.
    const auto wasLogoClick = logoPressed && logoArea.contains (event.position)
                              && ! event.mouseWasDraggedSinceMouseDown();
    logoPressed = false;

    if (wasLogoClick && websiteOpener)
        websiteOpener (juce::URL (websiteUrl));
}

//==============================================================================
void HeaderComponent::releaseDelta()
{
    if (onDeltaChanged && deltaActiveProvider && deltaActiveProvider())
        onDeltaChanged (false);
}

void HeaderComponent::pressDelta()
{
    if (! onDeltaChanged || ! deltaActiveProvider)
        return;

    // The processor may refuse (while bypassed), so the lit state is read back rather than assumed.
    onDeltaChanged (! deltaActiveProvider());
    // Remembering the result here means the next tick sees no difference and does not repaint
    // again.
    lastDeltaState = deltaActiveProvider();
    repaint();
}

// Slot 0 is A and 1 is B. The manager is asked to toggle, not to select, so the active slot is
// checked first: choosing A while on A must not jump to B. Delta is released even when the slot
// stays the same.
void HeaderComponent::selectSlot (int slot)
{
    releaseDelta();
    if (presetManager.getActiveSlot() != slot)
        presetManager.toggleAB();
    repaint();
}

// Flips the parameter, then reads the value back into lastBypassState so the next tick does not
// take it for an outside change. Callers open the gesture and repaint.
void HeaderComponent::toggleBypass()
{
    const auto wasBypassed = bypassRawValue() > 0.5f;

    if (auto* parameter = parameters.getParameter (bypassID))
        parameter->setValueNotifyingHost (wasBypassed ? 0.0f : 1.0f);

    lastBypassState = bypassRawValue() > 0.5f;

    // Runs only on the way into bypass. lastDeltaState is left alone, so if delta was lit the next
    // tick notices the difference and repaints.
    if (! wasBypassed && onDeltaChanged)
        onDeltaChanged (false);
}

// Falls back to 0, meaning not bypassed, when the tree has no bypass parameter. Callers treat
// values above 0.5 as on.
float HeaderComponent::bypassRawValue() const
{
    if (auto* raw = parameters.getRawParameterValue (bypassID))
        return raw->load();

    return 0.0f;
}

juce::String HeaderComponent::getShownPresetName() const
{
    return presetManager.getCurrentPresetName() + (presetManager.isCurrentPresetEdited() ? " *" : "");
}

// Runs from the 25 Hz timer and is also handed to frameClock, so it must be harmless to call
// repeatedly: with nothing changed it asks for no repaint.
void HeaderComponent::timerCallback()
{
    // The mark of an edit shows whoever made the edit: a control, the graph, the host.
    if (const auto edited = presetManager.isCurrentPresetEdited(); edited != lastEditedState)
    {
        lastEditedState = edited;
        repaint();
    }

    // Without a bypass parameter there is nothing to enforce, so only delta changes are followed.
    if (parameters.getRawParameterValue (bypassID) == nullptr)
    {
        if (deltaActiveProvider)
        {
            const auto delta = deltaActiveProvider();
            if (delta != lastDeltaState)
            {
                lastDeltaState = delta;
                repaint();
            }
        }
        return;
    }

    const auto bypassed = bypassRawValue() > 0.5f;
    // Compared before the remembered value is overwritten on the next line; swapping the two would
    // hide every change.
    const auto changed  = bypassed != lastBypassState;
    lastBypassState     = bypassed;

    if (! deltaActiveProvider)
    {
        if (changed)
            repaint();
        return;
    }

    // Bypass ends delta monitoring whoever switched it on: host automation, a restored slot.
    if (bypassed && deltaActiveProvider() && onDeltaChanged)
        onDeltaChanged (false);

    // Read again after the release above, so the remembered state is the one that resulted. If the
    // host turns on bypass while delta is lit, delta goes from true to false and this one repaint
    // shows both changes.
    const auto delta = deltaActiveProvider();
    if (delta != lastDeltaState)
    {
        lastDeltaState = delta;
        repaint();
    }
    else if (changed)
    {
        repaint();
    }
}

//==============================================================================
HeaderComponent::Menu HeaderComponent::createPresetMenu()
{
    return presetMenu.create();
}

HeaderComponent::Menu HeaderComponent::createOptionsMenu()
{
    return optionsMenu.create();
}

void HeaderComponent::showPresetMenu()
{
    presetMenu.show (presetArea.toNearestInt());
}

void HeaderComponent::showOptionsMenu()
{
    optionsMenu.show (optionsArea.toNearestInt());
}

juce::String HeaderComponent::getAboutMessage()
{
    return OptionsMenu::getAboutMessage();
}

//==============================================================================
void HeaderComponent::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / designWidth;

    paintLogo (g, s);
    paintPresetBox (g, s);
    paintDelta (g, s);
    paintSlots (g, s);
    paintLink (g, s);
    paintOptions (g, s);
    paintBypass (g, s);
}

// Draws the first letter in white and the rest in blue. The first letter's measured width, plus a
// gap of 2 units, places the remainder, so the two pieces stay joined at any scale.
void HeaderComponent::paintLogo (juce::Graphics& g, float s)
{
    const juce::String name ("PELMARA");
    const auto font       = interFont (37.5f * s, juce::Font::bold);
    const auto firstWidth = font.getStringWidthFloat (name.substring (0, 1));
    const auto baseline   = (int) (54.2f * s);

    g.setFont (font);
    g.setColour (Colors::textWhite);
    g.drawSingleLineText (name.substring (0, 1), (int) (34.0f * s), baseline);
    g.setColour (Colors::bluePrimary);
    g.drawSingleLineText (name.substring (1), (int) (34.0f * s + firstWidth + 2.0f * s), baseline);
}

void HeaderComponent::paintPresetBox (juce::Graphics& g, float s)
{
    g.setColour (presetHover ? Colors::boxFace : Colors::presetBoxFace);
    g.fillRoundedRectangle (presetArea, 10.0f * s);
    g.setColour (presetHover ? Colors::bluePrimary.withAlpha (0.6f) : Colors::buttonOutline);
    g.drawRoundedRectangle (presetArea, 10.0f * s, 1.1f * s);

    const auto y0 = presetArea.getCentreY();
    // Each chevron is centred 30 units in from its end of the box, which falls inside the matching
    // click zone: 492 + 30 = 522 lies between 492 and 546.
    const auto x0 = presetArea.getX() + 30.0f * s;
    g.setColour (prevHover ? Colors::textWhite : Colors::textMuted);
    strokePolyline (g, { { x0 + 3.5f * s, y0 - 5.5f * s }, { x0 - 3.5f * s, y0 }, { x0 + 3.5f * s, y0 + 5.5f * s } },
                    2.0f * s);

    g.setColour (Colors::textWhite);
    g.setFont (interFont (24.0f * s));
    // Insets of 48 units on both sides keep the text clear of the chevrons, leaving 402 of 498
    // units; a longer name is cut off with an ellipsis.
    const juce::Rectangle<float> nameArea (presetArea.getX() + 48.0f * s, presetArea.getY(),
                                           presetArea.getWidth() - 96.0f * s, presetArea.getHeight());
    g.drawText (getShownPresetName(), nameArea.toNearestInt(), juce::Justification::centred, true);

    const auto x1 = presetArea.getRight() - 30.0f * s;
    g.setColour (nextHover ? Colors::textWhite : Colors::textMuted);
    strokePolyline (g, { { x1 - 3.5f * s, y0 - 5.5f * s }, { x1 + 3.5f * s, y0 }, { x1 - 3.5f * s, y0 + 5.5f * s } },
                    2.0f * s);
}

void HeaderComponent::paintDelta (juce::Graphics& g, float s)
{
    // Asks the provider directly instead of using lastDeltaState, so a repaint for any other
    // reason still shows the current state.
    const auto active = deltaActiveProvider ? deltaActiveProvider() : false;

    if (active)
    {
        g.setColour (Colors::bluePrimary.withAlpha (0.22f));
        g.fillRoundedRectangle (deltaArea, 6.0f * s);
        g.setColour (Colors::bluePrimary.withAlpha (0.75f));
        g.drawRoundedRectangle (deltaArea, 6.0f * s, 1.2f * s);
    }
    else if (deltaHover)
    {
        g.setColour (Colors::boxFace);
        g.fillRoundedRectangle (deltaArea, 6.0f * s);
        g.setColour (Colors::buttonOutline);
        g.drawRoundedRectangle (deltaArea, 6.0f * s, 1.0f * s);
    }

    g.setColour (active ? Colors::blueBright : (deltaHover ? Colors::textLight : Colors::textMuted));

    // A pair of headphones: the band over the head, then the two ear cups.
    const auto cx = deltaArea.getCentreX();
    const auto b  = deltaArea.getCentreY() + 1.5f * s;
    const auto d  = 7.8f * s;
    juce::Path band;
    band.startNewSubPath (cx - d, b + 2.0f * s);
    // Both control points sit 11.8 units above the band's ends, and a cubic of this shape rises
    // three quarters of that, so the band peaks about 8.9 units up.
    band.cubicTo (cx - d, b - d - 2.0f * s, cx + d, b - d - 2.0f * s, cx + d, b + 2.0f * s);
    // The stroke stops thinning at 1.4 pixels, which takes effect below a scale of 0.7, so the
    // band stays visible in a small window.
    g.strokePath (band, juce::PathStrokeType (juce::jmax (2.0f * s, 1.4f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));

    // Moving each cup left by 2.1, half its width of 4.2, centres it on the end of the band; the
    // same 2.1 as corner radius makes its ends fully round.
    for (const auto cupX : { cx - d - 2.1f * s, cx + d - 2.1f * s })
        g.fillRoundedRectangle (cupX, b - 3.08f * s, 4.2f * s, 8.8f * s, 2.1f * s);
}

void HeaderComponent::paintSlots (juce::Graphics& g, float s)
{
    // Any slot other than 0 is shown as B.
    const auto slotBActive = presetManager.getActiveSlot() != 0;

    g.setFont (interFont (27.0f * s));
    g.setColour (! slotBActive ? Colors::textWhite : (slotAHover ? Colors::textLight : Colors::textMuted));
    g.drawText ("A", slotAArea.toNearestInt(), juce::Justification::centred, true);
    g.setColour (slotBActive ? Colors::textWhite : (slotBHover ? Colors::textLight : Colors::textMuted));
    g.drawText ("B", slotBArea.toNearestInt(), juce::Justification::centred, true);
}

void HeaderComponent::paintLink (juce::Graphics& g, float s)
{
    const auto centre = linkArea.getCentre();
    const auto r      = 8.5f * s;
    // The centres are 11 units apart and the radius is 8.5, so the rings overlap by 6 units like
    // links of a chain.
    const juce::Point<float> left (centre.x - 5.5f * s, centre.y), right (centre.x + 5.5f * s, centre.y);

    if (linkEnabled)
    {
        // The glow goes down first so the sharp rings cover its inner edge: it spans radii 9.25 to
        // 12.75, while the ring above spans 7.4 to 9.6.
        g.setColour (Colors::blueGlow);
        strokeRing (g, left, r + 2.5f * s, 3.5f * s);
        strokeRing (g, right, r + 2.5f * s, 3.5f * s);
        g.setColour (Colors::bluePrimary);
    }
    else
    {
        g.setColour (linkHover ? Colors::textLight : Colors::textMuted);
    }

    strokeRing (g, left, r, 2.2f * s);
    strokeRing (g, right, r, 2.2f * s);
}

void HeaderComponent::paintOptions (juce::Graphics& g, float s)
{
    const auto centre = optionsArea.getCentre();

    g.setColour (optionsHover ? Colors::buttonOutlineHovered : Colors::buttonOutline);
    strokeRing (g, centre, 18.0f * s, 1.3f * s);

    const auto dot = 2.0f * s;
    g.setColour (optionsHover ? Colors::textWhite : Colors::textMuted);
    // Ellipses are placed by their top-left corner, hence the dot radius subtracted from each
    // centre.
    for (const auto offset : { -6.2f * s, 0.0f, 6.2f * s })
        g.fillEllipse (centre.x + offset - dot, centre.y - dot, 2.0f * dot, 2.0f * dot);
}

void HeaderComponent::paintBypass (juce::Graphics& g, float s)
{
    const auto centre   = bypassArea.getCentre();
    const auto radius   = 14.5f * s;
    const auto bypassed = bypassRawValue() > 0.5f;

    // The power ring is open at the top, where the bar stands.
    juce::Path arc;
    // JUCE measures arc angles clockwise from the top, so running from 0.23 pi to 1.77 pi leaves a
    // gap of 0.46 pi, about 83 degrees, centred on twelve o'clock.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.23f * juce::MathConstants<float>::pi,
                       1.77f * juce::MathConstants<float>::pi, true);
    // Starts 2 units above the ring's radius and ends at its centre.
    const juce::Line<float> bar (centre.x, centre.y - radius - 2.0f * s, centre.x, centre.y);

    auto strokeGlyph = [&] (float arcThickness, float barThickness)
    {
        g.strokePath (arc,
                      juce::PathStrokeType (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine (bar, barThickness);
    };

    // The glyph is lit while the plug-in is processing, so it is the unbypassed state that gets
    // the glow: a wide translucent pass first, then the bright core drawn over it by the final
    // stroke.
    if (! bypassed)
    {
        g.setColour (Colors::bluePrimary.withAlpha (0.28f));
        strokeGlyph (6.5f * s, 5.5f * s);
        g.setColour (Colors::blueBright);
    }
    else
    {
        g.setColour (bypassHover ? Colors::textMuted : Colors::textDim);
    }

    strokeGlyph (2.8f * s, 2.8f * s);
}
} // namespace Tolvane
