/*
 * Shows one on/off parameter as a label, a pill switch and an info mark, and toggles it by click
 * or key. A toggle only writes the parameter; the flag that paint reads changes when the tree
 * calls parameterChanged, so host automation and the user's own edits take the same path. resized
 * turns the width into three rectangles on a 1600-unit design, and painting, hover and clicks all
 * read those, so what is drawn and what reacts stay in step.
 */
#include "LevelMatchComponent.h"

#include "Colors.h"
#include "InterFont.h"
#include "core/ParameterTable.h"

namespace Tolvane
{
namespace
{
constexpr const char* levelMatchID = ParameterIDs::levelMatch;
constexpr float designWidth        = 1600.0f;

float fadeLength (float ruleLength, float s)
{
    // The cap at 35 % keeps a solid part in a short rule: at scale 1 a rule 460 long fades over
    // 50, one 100 long over 35.
    return juce::jmin (0.35f * ruleLength, 50.0f * s);
}

/** A one-pixel rule that fades to transparent over its first or last stretch. */
void fillFadingRule (juce::Graphics& g, float fromX, float toX, float y, float fadeLength, bool fadeAtStart)
{
    // Needs toX beyond fromX, as the fade is a share of the length. For 460 with a fade of 50 the
    // extra stop sits at 0.109, or at 0.891 when the far end fades; between it and the solid end
    // the colour is constant.
    const auto length = toX - fromX;
    const auto fade   = (double) (fadeLength / length);
    juce::ColourGradient gradient (fadeAtStart ? Colors::levelMatchRule.withAlpha (0.0f) : Colors::levelMatchRule, fromX,
                                   y, fadeAtStart ? Colors::levelMatchRule : Colors::levelMatchRule.withAlpha (0.0f),
                                   toX, y, false);
    gradient.addColour (fadeAtStart ? fade : 1.0 - fade, Colors::levelMatchRule);
    g.setGradientFill (gradient);
    g.fillRect (fromX, y, length, 1.0f);
}
} // namespace

LevelMatchComponent::LevelMatchComponent (juce::AudioProcessorValueTreeState& state) : valueTreeState (state)
{
    // Registered before the first read: the other way round, a change landing between the two
    // would be lost.
    valueTreeState.addParameterListener (levelMatchID, this);

    if (auto* raw = valueTreeState.getRawParameterValue (levelMatchID))
        levelMatchOn = raw->load() > 0.5f;

    focusZone.onKey = [this] (const juce::KeyPress& key)
    {
        if (! isActivationKey (key))
            return false;

        if (auto* parameter = valueTreeState.getParameter (levelMatchID))
        {
            parameter->beginChangeGesture();
            setLevelMatchEnabled (! levelMatchOn.load());
            parameter->endChangeGesture();
        }

        return true;
    };
    addAndMakeVisible (focusZone);
}

LevelMatchComponent::~LevelMatchComponent()
{
    valueTreeState.removeParameterListener (levelMatchID, this);
}

void LevelMatchComponent::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != levelMatchID)
        return;

    const auto on = newValue > 0.5f;
    // The swap tells whether the state flipped, so a move from 0.6 to 0.9 asks for no repaint.
    // This can run on the audio thread, where Component::repaint is not allowed, hence the
    // separate request.
    if (levelMatchOn.exchange (on) == on)
        return;

    repaintRequest.request();
}

void LevelMatchComponent::setLevelMatchEnabled (bool shouldBeOn)
{
    if (auto* parameter = valueTreeState.getParameter (levelMatchID))
        parameter->setValueNotifyingHost (shouldBeOn ? 1.0f : 0.0f);
}

//==============================================================================
void LevelMatchComponent::resized()
{
    const auto s  = (float) getWidth() / designWidth;
    const auto cy = (float) getHeight() / 2.0f;
    // The group is 300 units wide and centred: label 142, gap 40, switch 66, gap 24, info mark 28.
    // The height only sets the centre line.
    const auto x0 = ((float) getWidth() - 300.0f * s) / 2.0f;

    labelBounds  = { x0, cy - 12.0f * s, 142.0f * s, 24.0f * s };
    switchBounds = { x0 + 182.0f * s, cy - 18.0f * s, 66.0f * s, 36.0f * s };
    infoBounds   = { x0 + 272.0f * s, cy - 14.0f * s, 28.0f * s, 28.0f * s };

    // Rounded outwards, so that no edge of the label or the switch is cut off at fractional
    // scales.
    focusZone.setBounds (labelBounds.getUnion (switchBounds).getSmallestIntegerContainer());
}

void LevelMatchComponent::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / designWidth;

    paintRules (g, s);

    g.setColour (levelMatchOn.load() ? Colors::textWhite : Colors::levelMatchLabelOff);
    g.setFont (interFont (juce::jmax (15.0f * s, 9.0f), juce::Font::bold).withExtraKerningFactor (0.14f));
    g.drawText ("LEVEL MATCH", labelBounds, juce::Justification::centred, false);

    paintSwitch (g, s);
    paintInfoMark (g, s);
}

void LevelMatchComponent::paintRules (juce::Graphics& g, float s)
{
    const auto y = (float) getHeight() / 2.0f;

    const auto leftStart = 140.0f * s;
    const auto leftEnd   = labelBounds.getX() - 50.0f * s;
    // At width 0 both ends are 0, and the check keeps fillFadingRule from dividing by zero.
    if (leftEnd > leftStart)
        fillFadingRule (g, leftStart, leftEnd, y, fadeLength (leftEnd - leftStart, s), true);

    const auto rightStart = infoBounds.getRight() + 50.0f * s;
    const auto rightEnd   = 1460.0f * s;
    if (rightEnd > rightStart)
        fillFadingRule (g, rightStart, rightEnd, y, fadeLength (rightEnd - rightStart, s), false);
}

void LevelMatchComponent::paintSwitch (juce::Graphics& g, float s)
{
    const auto on       = levelMatchOn.load();
    const auto corner   = switchBounds.getHeight() / 2.0f;
    const auto inset    = 3.0f * s;
    // At scale 1 the thumb is 30 across in a pill 66 by 36, with 3 to spare: its left side sits at
    // 3 when off and at 33 when on.
    const auto diameter = switchBounds.getHeight() - 6.0f * s;

    juce::Colour fill, outline, knob;
    if (on)
    {
        fill    = switchHovered ? Colors::levelMatchSwitchOnHovered : Colors::bluePrimary;
        outline = Colors::levelMatchSwitchOnOutline;
        knob    = Colors::textWhite;
    }
    else
    {
        fill    = switchHovered ? Colors::levelMatchSwitchOffHovered : Colors::knobBody;
        outline = Colors::levelMatchSwitchOffOutline;
        knob    = switchHovered ? Colors::levelMatchThumbOffHovered : Colors::levelMatchThumbOff;
    }

    g.setColour (fill);
    g.fillRoundedRectangle (switchBounds, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (switchBounds, corner, 1.0f);

    const auto knobX = on ? switchBounds.getRight() - inset - diameter : switchBounds.getX() + inset;
    g.setColour (knob);
    g.fillEllipse (knobX, switchBounds.getY() + inset, diameter, diameter);
}

void LevelMatchComponent::paintInfoMark (juce::Graphics& g, float s)
{
    g.setColour (infoHovered ? Colors::infoMarkFillHovered : Colors::infoMarkFill);
    g.fillEllipse (infoBounds);
    g.setColour (infoHovered ? Colors::bluePrimary : Colors::infoMarkOutline);
    g.drawEllipse (infoBounds, 1.2f);

    g.setColour (infoHovered ? Colors::textWhite : Colors::infoMarkText);
    g.setFont (interFont (juce::jmax (15.0f * s, 8.5f), juce::Font::italic));
    g.drawText ("i", infoBounds, juce::Justification::centred, false);
}

//==============================================================================
bool LevelMatchComponent::hitTest (int x, int y)
{
    // Elsewhere the mouse passes to whatever lies behind; crossing the 24-unit gap between switch
    // and mark also counts as leaving, so mouseExit clears the highlight.
    const juce::Point<float> point ((float) x, (float) y);
    return isOverSwitch (point) || infoBounds.contains (point);
}

void LevelMatchComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto point      = event.position;
    const auto overSwitch = isOverSwitch (point);
    const auto overInfo   = infoBounds.contains (point);

    if (overSwitch == switchHovered && overInfo == infoHovered)
        return;

    switchHovered = overSwitch;
    infoHovered   = overInfo;
    setMouseCursor (switchHovered || infoHovered ? juce::MouseCursor::PointingHandCursor
                                                 : juce::MouseCursor::NormalCursor);
    repaint();
}

void LevelMatchComponent::mouseExit (const juce::MouseEvent&)
{
    if (! switchHovered && ! infoHovered)
        return;

    switchHovered = false;
    infoHovered   = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void LevelMatchComponent::mouseUp (const juce::MouseEvent& event)
{
    // The release goes to the component that took the press, wherever the mouse is by then, so
    // dragging off the switch before letting go cancels the click. The info mark does not toggle.
    if (! isOverSwitch (event.position))
        return;

    // A click is one edit for the host, as the key that toggles the switch is.
    auto* parameter = valueTreeState.getParameter (levelMatchID);

    if (parameter != nullptr)
        parameter->beginChangeGesture();

    setLevelMatchEnabled (! levelMatchOn.load());

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

juce::String LevelMatchComponent::getTooltip()
{
    return "Automatically matches output level for more accurate A/B comparison.";
}

bool LevelMatchComponent::isOverSwitch (juce::Point<float> point) const
{
    // The label counts as part of the switch, but the 40-unit gap between them does not.
    return switchBounds.contains (point) || labelBounds.contains (point);
}
} // namespace Tolvane
