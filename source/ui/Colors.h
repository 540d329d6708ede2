/*
 * Supplies a fixed set of juce::Colour constants. A literal holds alpha, red, green and blue, one
 * byte each from the top, so 0xff020f1d is opaque and a smaller first byte lets what lies
 * underneath show through. Being inline, each constant is one object in the whole program, however
 * many sources include the header. Some roles are built from constants further up, by copying or
 * through withAlpha, so a source constant has to stand above the roles that use it. Roles that
 * repeat a value as a literal are independent and need changing separately.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every colour the editor and the application draw with, named by what it colours: the palette first, then
    each part's own roles. Nothing else in the sources writes a colour. */
namespace Tolvane::Colors
{
//==============================================================================
// The palette: dark navy with a saturated blue accent.
inline const juce::Colour backgroundDark { 0xff020f1d };
inline const juce::Colour panelBackground { 0xff031427 };
inline const juce::Colour cardBackground { 0xff04182e };
inline const juce::Colour graphBackground { 0xff010e1a };
inline const juce::Colour borderSubtle { 0xff0d2b47 };
inline const juce::Colour borderHighlight { 0xff164673 };
inline const juce::Colour gridLine { 0xff0b233a };
inline const juce::Colour gridZeroLine { 0xff16385a };
inline const juce::Colour dividerLine { 0xff132b42 };
// The curve glow, both handle halos and the overlay outline are built from this constant and
// follow a change to it. blueGlow, spectrumBar and the two response fills spell out the same red,
// green and blue, so they keep the old hue until edited as well.
inline const juce::Colour bluePrimary { 0xff015dff };
inline const juce::Colour blueBright { 0xff2979ff };
// Alpha 0x55 is 85 of 255, so this blue is one third opaque.
inline const juce::Colour blueGlow { 0x55015dff };
inline const juce::Colour blueDim { 0xff0a3b82 };
inline const juce::Colour textWhite { 0xffffffff };
inline const juce::Colour textLight { 0xffe2e8f0 };
// graphRemovedSpectrum derives from this, so a change here also tints that part of the graph.
inline const juce::Colour textMuted { 0xff7a92ab };
inline const juce::Colour textDim { 0xff3e556b };
inline const juce::Colour knobTrack { 0xff071f38 };
inline const juce::Colour knobBody { 0xff081c30 };
inline const juce::Colour knobBodyBorder { 0xff10355a };
// Alpha 0x30 is 48 of 255, about 19 per cent.
inline const juce::Colour spectrumBar { 0x30015dff };

inline const juce::Colour transparent { 0x00000000 };
inline const juce::Colour blueAccentFill { 0xff0268ff }; // a knob's value arc, a switch that is on, a handle's dot

//==============================================================================
// The editor's frame.
inline const juce::Colour editorBackdrop { 0xff00101c };
inline const juce::Colour editorPanelGlow { 0xff051b30 };
inline const juce::Colour headerSeparator { 0xff0a2034 };
inline const juce::Colour columnDivider { 0xff152b3f };
inline const juce::Colour editorInnerBorder { 0xff142c44 };

//==============================================================================
// Boxes: value boxes, combo boxes and the header's buttons.
inline const juce::Colour boxFace { 0xff06192c };
inline const juce::Colour boxFaceHovered { 0xff0b2238 };
inline const juce::Colour boxOutline { 0xff193550 };
// Has the same value as editorInnerBorder but is not tied to it; changing one leaves the other as
// it is.
inline const juce::Colour buttonOutline { 0xff142c44 };
inline const juce::Colour buttonOutlineHovered { 0xff254565 };
inline const juce::Colour presetBoxFace { 0xff020f1c };

//==============================================================================
// Knobs and switches.
inline const juce::Colour knobArcTrack { 0xff10263a };
// withAlpha replaces the literal's alpha rather than multiplying it: 0.11 of 255 is about 28,
// giving a faint black.
inline const juce::Colour knobShadow { juce::Colour (0xff000000).withAlpha (0.11f) };
inline const juce::Colour knobBodyTop { 0xff0b2236 };
inline const juce::Colour knobBodyBottom { 0xff041220 };
inline const juce::Colour knobRim { 0xff18334c };
inline const juce::Colour knobCapTop { 0xff0d2336 };
inline const juce::Colour knobCapBottom { 0xff071828 };
inline const juce::Colour knobCapRim { 0xff163048 };
inline const juce::Colour knobNameLarge { 0xffeeeeef };
inline const juce::Colour switchTrackOff { 0xff0e2438 };
// The same black as knobShadow at more than twice the opacity, 0.25 against 0.11.
inline const juce::Colour switchThumbShadow { juce::Colour (0xff000000).withAlpha (0.25f) };

//==============================================================================
// The level-match row and the info marks.
inline const juce::Colour levelMatchRule { 0xff1f3d5a };
inline const juce::Colour levelMatchLabelOff { 0xff9bb0c1 };
inline const juce::Colour levelMatchSwitchOnHovered { 0xff1a6dff };
inline const juce::Colour levelMatchSwitchOnOutline { 0xff4b96ff };
inline const juce::Colour levelMatchSwitchOffHovered { 0xff0d253e };
inline const juce::Colour levelMatchSwitchOffOutline { 0xff16324e };
inline const juce::Colour levelMatchThumbOff { 0xffd8e2ec };
inline const juce::Colour levelMatchThumbOffHovered { 0xffe6edf5 };
inline const juce::Colour infoMarkFill { 0xff06182a };
inline const juce::Colour infoMarkFillHovered { 0xff0b243d };
inline const juce::Colour infoMarkOutline { 0xff22456b };
inline const juce::Colour infoMarkText { 0xff8f9eaf };

//==============================================================================
// The frequency graph.
inline const juce::Colour graphCardFill { 0xff010e19 };
inline const juce::Colour graphCardOutline { 0xff142a3b };
inline const juce::Colour graphZeroGridLine { 0xff243442 };
inline const juce::Colour graphGridLine { 0xff081824 };
inline const juce::Colour graphDbLabel { 0xffb8c7d6 };
inline const juce::Colour graphFrequencyLabel { 0xffc4d2e0 };
inline const juce::Colour graphResponseFillTop { juce::Colour (0xff015dff).withAlpha (0.35f) }; // at 0 dB
// Keeps the red, green and blue of the top colour with alpha 0, so a gradient between the two
// changes only in opacity, from 0.35 down to nothing.
inline const juce::Colour graphResponseFillBottom { juce::Colour (0xff015dff).withAlpha (0.0f) };
inline const juce::Colour graphSpectrumFillTop { juce::Colour (0xff0256d8).withAlpha (0.5f) };
// Unlike the response fill, this end stays visible at 0.28, and it is a darker blue than the top
// as well as a fainter one.
inline const juce::Colour graphSpectrumFillBottom { juce::Colour (0xff01358a).withAlpha (0.28f) };
inline const juce::Colour graphSpectrumEdge { juce::Colour (0xff1e78ff).withAlpha (0.32f) };
// textMuted has to be defined above this line: constants in the header are initialised from top to
// bottom, and reading one too early would yield a colour not yet constructed.
inline const juce::Colour graphRemovedSpectrum { textMuted.withAlpha (0.16f) }; // the spectrum above the curve
inline const juce::Colour graphCurveGlow { bluePrimary.withAlpha (0.3f) };
inline const juce::Colour graphCurve { 0xff027aff };
inline const juce::Colour graphHandleHalo { bluePrimary.withAlpha (0.18f) };
// The same blue as the idle halo; only the opacity tells the two apart, 0.4 against 0.18.
inline const juce::Colour graphHandleHaloActive { bluePrimary.withAlpha (0.4f) };
inline const juce::Colour graphHandleBody { 0xff02162b };
inline const juce::Colour graphHandleRing { textWhite };
inline const juce::Colour graphHandleDot { blueAccentFill };
// Alpha 0xd0 is 208 of 255, about 82 per cent, so the graph shows faintly through a disabled
// handle, whereas graphHandleBody is opaque.
inline const juce::Colour graphDisabledHandleBody { 0xd0020d18 };
inline const juce::Colour graphDisabledRingActive { 0xff8aa0b6 };
inline const juce::Colour graphDisabledRingIdle { 0xff4a5f74 };
inline const juce::Colour graphDisabledDotActive { 0xff556b80 };
inline const juce::Colour graphDisabledDotIdle { 0xff293a4b };
inline const juce::Colour graphBadgeFillOn { 0xee010c18 };
// Lets more through than the fill for the on state: 0xcc is 80 per cent opaque, 0xee about 93.
inline const juce::Colour graphBadgeFillOff { 0xcc01070e };
// The red, green and blue are those of blueBright, written out with alpha 0x35, about 21 per cent.
// The off outline is fainter still, at 0x18 or about 9 per cent.
inline const juce::Colour graphBadgeOutlineOn { 0x352979ff };
inline const juce::Colour graphBadgeOutlineOff { 0x183d5268 };
inline const juce::Colour graphBadgeTextOn { 0xffc2d2e2 };
inline const juce::Colour graphBadgeTextOff { 0xff526a80 };
// Shares its red, green and blue with presetBoxFace, but alpha 0xf0 makes it about 94 per cent
// opaque, so a trace of the graph remains visible behind it.
inline const juce::Colour graphOverlayFill { 0xf0020f1c };
inline const juce::Colour graphOverlayOutline { bluePrimary };
inline const juce::Colour graphOverlayText { textWhite };
} // namespace Tolvane::Colors
