#pragma once

#include "GraphInteraction.h"
#include "SpectrumTrace.h"

namespace Tolvane
{
/** Draws the graph layer by layer: the card, grid and response fill (the backdrop), the spectrum, the part
    of it the filters remove when shown, the response curve, the handles with their badges and the slope message. What only changes with the size
    or the curve is kept in images; the spectrum and its outline, which move every frame, are filled over them. */
class GraphPainter
{
public:
    GraphPainter (const GraphGeometry& geometry, const ResponseModel& response, const SpectrumTrace& trace,
                  const GraphInteraction& interaction);

    /** Paints the whole graph, or what of it lies in the context's clip. */
    void paint (juce::Graphics& g, const FilterParams& params);

    /** Whether the last paint copied the backdrop from its images rather than drawing it. */
    bool didLastPaintUseCache() const noexcept { return lastPaintFromCache; }

    /** The text on a handle's badge. */
    static juce::String badgeText (const FilterParams& params, bool isHighPass);

private:
    bool isBackdropCurrent() const noexcept;
    void updateBackdropImages();
    void paintBackdropFromCache (juce::Graphics& g) const;
    void paintBackdrop (juce::Graphics& g) const;
    void paintCard (juce::Graphics& g) const;
    void paintGrid (juce::Graphics& g) const;
    void paintResponseFill (juce::Graphics& g) const;
    juce::ColourGradient spectrumGradient() const;
    void paintSpectrum (juce::Graphics& g, bool fromCache) const;
    void paintRemovedBand (juce::Graphics& g) const;
    void paintCurve (juce::Graphics& g) const;
    void findCurveTiles();
    void paintCurveFromLayer (juce::Graphics& g) const;
    void paintHandle (juce::Graphics& g, bool isHighPass, bool enabled) const;
    void paintBadge (juce::Graphics& g, const FilterParams& params, bool isHighPass) const;
    void paintOverlay (juce::Graphics& g) const;

    const GraphGeometry& geometry;
    const ResponseModel& response;
    const SpectrumTrace& trace;
    const GraphInteraction& interaction;

    juce::Image backdrop;       // card, grid and response fill, redrawn with the curve
    juce::Image filledBackdrop; // the same under the spectrum's gradient, which a frame fills the spectrum from
    juce::Image cardEdge;       // the card on its own, for the rounded corners and the outer ring
    juce::Image curveLayer;     // the response curve's two strokes on their own
    juce::Array<juce::Rectangle<int>> curveTiles; // the parts of curveLayer its strokes reach
    int backdropCurve       = -1;                 // the curve the images show
    int curveAtLastPaint    = -1;                 // the curve the previous paint saw
    bool lastPaintFromCache = false;
};
} // namespace Tolvane
