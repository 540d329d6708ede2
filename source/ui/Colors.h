/*
 * Gives the drawing code one shared set of colour constants, written as 0xAARRGGBB. Values that
 * begin with ff are opaque.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's palette: dark navy with a saturated blue accent. */
namespace Tolvane::Colors
{
inline const juce::Colour backgroundDark { 0xff020f1d };
inline const juce::Colour panelBackground { 0xff031427 };
inline const juce::Colour cardBackground { 0xff04182e };
inline const juce::Colour graphBackground { 0xff010e1a };
inline const juce::Colour borderSubtle { 0xff0d2b47 };
inline const juce::Colour borderHighlight { 0xff164673 };
inline const juce::Colour gridLine { 0xff0b233a };
inline const juce::Colour gridZeroLine { 0xff16385a };
inline const juce::Colour dividerLine { 0xff132b42 };
inline const juce::Colour bluePrimary { 0xff015dff };
inline const juce::Colour blueBright { 0xff2979ff };
// The RGB of bluePrimary at alpha 0x55, 85 of 255 or about a third. It is a separate literal, so a
// change to bluePrimary must be repeated here.
inline const juce::Colour blueGlow { 0x55015dff };
inline const juce::Colour blueDim { 0xff0a3b82 };
inline const juce::Colour textWhite { 0xffffffff };
inline const juce::Colour textLight { 0xffe2e8f0 };
inline const juce::Colour textMuted { 0xff7a92ab };
inline const juce::Colour textDim { 0xff3e556b };
inline const juce::Colour knobTrack { 0xff071f38 };
inline const juce::Colour knobBody { 0xff081c30 };
inline const juce::Colour knobBodyBorder { 0xff10355a };
// Also the RGB of bluePrimary, at alpha 0x30, about 19 percent.
inline const juce::Colour spectrumBar { 0x30015dff };
} // namespace Tolvane::Colors
