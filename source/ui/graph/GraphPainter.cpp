/*
 * Draws the graph from back to front: backdrop, spectrum, removed band, curve, handles, badges and
 * the slope message. Each paint chooses between drawing the slow layers directly and copying them
 * from images, and the spectrum and curve follow the same choice. The images are tied to the
 * graph's size and the response's rebuild count, and updateBackdropImages must have run before
 * they are copied. Geometry, response, trace and interaction are held by const reference, so they
 * have to outlive the painter, which only reads them.
 */
#include "GraphPainter.h"

#include "core/ParameterText.h"
#include "ui/Colors.h"
#include "ui/InterFont.h"

#include <cmath>

namespace Tolvane
{
namespace
{
constexpr float overlayFadeMs = 300.0f;
// Width in pixels of the strips findCurveTiles cuts the curve layer into. Narrower strips follow
// the curve more closely but mean more images to draw per frame.
constexpr int curveTileWidth  = 32;

constexpr float dbGridValues[]    = { 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -18.0f, -24.0f };
constexpr float frequencyLines[]  = { 20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
                                      700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
constexpr float frequencyLabels[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Rounds to whole units, so 20000 becomes "20k" and 500 stays "500". A label such as 1500 would
// read "2k", which is why the table holds whole thousands from 1000 up.
juce::String frequencyLabelText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (juce::roundToInt (hz / 1000.0f)) + "k";

    return juce::String (juce::roundToInt (hz));
}
} // namespace

GraphPainter::GraphPainter (const GraphGeometry& geometryToUse, const ResponseModel& responseToUse,
                            const SpectrumTrace& traceToUse, const GraphInteraction& interactionToUse)
    : geometry (geometryToUse),
      response (responseToUse),
      trace (traceToUse),
      interaction (interactionToUse)
{
}

juce::String GraphPainter::badgeText (const FilterParams& params, bool isHighPass)
{
    const auto text      = ParameterText::frequencyText (isHighPass ? params.hpfFreq : params.lpfFreq);
    const auto placement = isHighPass ? params.hpfPlacement : params.lpfPlacement;

    if (placement == StereoPlacement::Stereo)
        return text;

    // The placement's initial: "150 Hz · S".
    static const char* initials[] = { "", "M", "S", "L", "R" };
    // The enum's numeric value picks the entry, so the table must keep the order of
    // StereoPlacement and gain an entry with each new placement. The separator is UTF-8 and needs
    // decoding before it is joined on.
    return text + juce::String::fromUTF8 (" \xc2\xb7 ") + initials[(int) placement];
}

//==============================================================================
void GraphPainter::paint (juce::Graphics& g, const FilterParams& params)
{
    // The card, grid and response fill only change with the size or the curve, so they are copied from
    // images at one device pixel per pixel. While the curve moves from frame to frame (a handle being
    // dragged) rebuilding those images would cost more than drawing directly; they are rebuilt once it rests.
    const auto curve       = response.getCacheRebuildCount();
    // At rest means two paints in a row saw the same count. For counts 7, 8, 8 with images built
    // at 7, the second paint draws directly and the third rebuilds the images and copies them.
    const auto curveAtRest = curve == curveAtLastPaint;
    curveAtLastPaint       = curve;
    // The images hold one pixel per unit, so on a scaled display they would be stretched; that
    // case draws directly. Images that still match are used at once, without waiting for the curve
    // to rest.
    const auto fromCache   = juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f)
                           && (isBackdropCurrent() || curveAtRest) && ! geometry.getCardRegions().interior.isEmpty();
    lastPaintFromCache = fromCache;

    if (fromCache)
    {
        // Has to come first: the backdrop copy, the spectrum and the curve layer below all read
        // what this call brings up to date.
        updateBackdropImages();
        paintBackdropFromCache (g);
    }
    else
    {
        paintBackdrop (g);
    }

    {
        // The plot clip covers only these layers. It is restored before the handles and badges,
        // which may reach past the plot's edge.
        juce::Graphics::ScopedSaveState clipState (g);
        g.reduceClipRegion (geometry.getPlotClip());
        paintSpectrum (g, fromCache);
        paintRemovedBand (g);

        if (fromCache)
            paintCurveFromLayer (g);
        else
            paintCurve (g);
    }

    // Each shape converts the clip for its own edges: the ones the repaint does not reach are skipped.
    const auto s       = geometry.getDesignScale();
    const auto r       = geometry.getHandleRadius();
    const auto reaches = [&g] (juce::Rectangle<float> area)
    { return g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (2)); };

    // The radius tested is that of the largest halo, r + 6 * s. The high-pass is painted first, so
    // the low-pass handle lies on top where the two overlap.
    for (const auto isHighPass : { true, false })
        if (reaches (circleAround (geometry.getHandlePosition (isHighPass), r + 6.0f * s)))
            paintHandle (g, isHighPass, isHighPass ? params.hpfEnabled : params.lpfEnabled);

    // A second loop, so that both badges lie above both handles.
    for (const auto isHighPass : { true, false })
        if (reaches (geometry.getBadgeBounds (isHighPass)))
            paintBadge (g, params, isHighPass);

    paintOverlay (g);
}

//==============================================================================
bool GraphPainter::isBackdropCurrent() const noexcept
{
    // The size is compared with the same minimum of 1 that the images are created with; without it
    // a graph of zero width or height would never count as current.
    return backdropCurve == response.getCacheRebuildCount() && backdrop.getWidth() == juce::jmax (1, geometry.getWidth())
           && backdrop.getHeight() == juce::jmax (1, geometry.getHeight());
}

void GraphPainter::updateBackdropImages()
{
    if (isBackdropCurrent())
        return;

    const auto w = juce::jmax (1, geometry.getWidth());
    const auto h = juce::jmax (1, geometry.getHeight());

    // Only a new size needs new images and a new card edge, which does not depend on the curve. A
    // changed curve repaints the other three in their existing memory.
    if (backdrop.getWidth() != w || backdrop.getHeight() != h)
    {
        // Created without clearing: the opaque card covers the interior, and the interior is all
        // that paintBackdropFromCache takes from the backdrop.
        backdrop       = juce::Image (juce::Image::RGB, w, h, false);
        filledBackdrop = juce::Image (juce::Image::RGB, w, h, false);
        curveLayer     = juce::Image (juce::Image::ARGB, w, h, true);

        // The card alone, with its translucent rounded corners, for the pieces the editor shows through.
        cardEdge = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics edgeContext (cardEdge);
        paintCard (edgeContext);
    }

    {
        juce::Graphics context (backdrop);
        paintBackdrop (context);
    }

    // Inside the spectrum its gradient lies over the backdrop: the spectrum is filled from this picture, a
    // copy per pixel rather than a gradient worked out and blended anew every frame.
    {
        // The row of the level bottomDb + spanDb, less one row for soft edges. The gradient starts
        // there, or at the plot's top if that is lower, and the rows above stay plain backdrop.
        const auto highestRow = (int) std::floor (geometry.gainToY (SpectrumTrace::bottomDb + SpectrumTrace::spanDb)) - 1;
        const auto clip       = geometry.getPlotClip();
        juce::Graphics context (filledBackdrop);
        context.drawImageAt (backdrop, 0, 0);
        context.setGradientFill (spectrumGradient());
        context.fillRect (clip.withTop (juce::jmax (highestRow, clip.getY())));
    }

    // The curve over the spectrum: blended from its own layer, so a frame does not rasterise its strokes again.
    curveLayer.clear (curveLayer.getBounds());
    {
        juce::Graphics context (curveLayer);
        // The same clip paint() sets for direct drawing, so the layer holds no stroke outside the
        // plot.
        context.reduceClipRegion (geometry.getPlotClip());
        paintCurve (context);
    }

    // Reads the layer's pixels, so it has to follow the drawing; the context above has gone out of
    // scope by then.
    findCurveTiles();

    // Stored last, once every image and the tiles match this curve. From here isBackdropCurrent()
    // holds until the curve or the size changes.
    backdropCurve = response.getCacheRebuildCount();
}

void GraphPainter::findCurveTiles()
{
    // Each strip of columns keeps only the rows its strokes reach: a frame blends those instead of every
    // clear pixel of the area it repaints.
    curveTiles.clear();
    // Limiting the scan to the layer's bounds keeps the pixel reads inside the image even if the
    // plot rectangle reaches past it.
    const auto clip = geometry.getPlotClip().getIntersection (curveLayer.getBounds());
    const juce::Image::BitmapData pixels (curveLayer, juce::Image::BitmapData::readOnly);

    for (int x0 = clip.getX(); x0 < clip.getRight(); x0 += curveTileWidth)
    {
        const auto x1 = juce::jmin (clip.getRight(), x0 + curveTileWidth);
        // The limits start swapped, top at the lowest row and bottom at the highest, so a strip
        // without strokes ends with bottom <= top and adds no tile.
        auto top = clip.getBottom(), bottom = clip.getY();

        for (int y = clip.getY(); y < clip.getBottom(); ++y)
            for (int x = x0; x < x1; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                {
                    // One visible pixel settles a row, hence the break. Strokes on rows 40 to 55
                    // give top 40 and bottom 56, a tile 16 rows high; clear rows between strokes
                    // stay inside it.
                    top    = juce::jmin (top, y);
                    bottom = y + 1;
                    break;
                }

        if (bottom > top)
            curveTiles.add ({ x0, top, x1 - x0, bottom - top });
    }
}

void GraphPainter::paintCurveFromLayer (juce::Graphics& g) const
{
    g.setOpacity (1.0f); // an image is drawn at the opacity of the colour last set

    // A clipped image has its own origin at the tile's corner, so it is drawn at the tile's
    // position to land where the curve was painted.
    for (const auto& tile : curveTiles)
        if (g.clipRegionIntersects (tile))
            g.drawImageAt (curveLayer.getClippedImage (tile), tile.getX(), tile.getY());
}

void GraphPainter::paintBackdropFromCache (juce::Graphics& g) const
{
    // Edge pieces are blended from the card-only image, because its corners are translucent;
    // interior pieces come from the opaque backdrop. The pieces do not overlap, so nothing is
    // blended twice.
    const auto regions = geometry.getCardRegions();

    for (const auto& piece : regions.edge)
        g.drawImageAt (cardEdge.getClippedImage (piece), piece.getX(), piece.getY());

    for (const auto& piece : regions.interior)
        g.drawImageAt (backdrop.getClippedImage (piece), piece.getX(), piece.getY());
}

void GraphPainter::paintBackdrop (juce::Graphics& g) const
{
    paintCard (g);
    paintGrid (g);
    paintResponseFill (g);
}

void GraphPainter::paintCard (juce::Graphics& g) const
{
    const auto s = geometry.getDesignScale();
    // An outline is stroked along the middle of its path, so the half-pixel inset keeps its outer
    // half from being cut off at the graph's edge. At width 0 the subtraction would give -1, which
    // jmax holds at 0.
    const juce::Rectangle<float> cardBounds (0.5f, 0.5f, juce::jmax ((float) geometry.getWidth() - 1.0f, 0.0f),
                                             juce::jmax ((float) geometry.getHeight() - 1.0f, 0.0f));
    g.setColour (Colors::graphCardFill);
    g.fillRoundedRectangle (cardBounds, 12.0f * s);
    g.setColour (Colors::graphCardOutline);
    g.drawRoundedRectangle (cardBounds, 12.0f * s, 1.1f * s);
}

void GraphPainter::paintGrid (juce::Graphics& g) const
{
    const auto s           = geometry.getDesignScale();
    const auto plot        = geometry.getPlotArea();
    const auto labelHeight = juce::jmax (28.0f * s, 14.0f);

    // Text follows the design scale down to a legible minimum: at a scale of 0.4 the font would be
    // 9.8 high and is held at 10, and the label box would be 11.2 and is held at 14.
    g.setFont (interFont (juce::jmax (24.5f * s, 10.0f)));

    for (auto d : dbGridValues)
    {
        const auto y = geometry.gainToY (d);

        // gainToY does not clamp, so lines outside the plot are dropped here. The pixel of slack
        // keeps the +12 and -24 dB lines, which sit right on its edges.
        if (y < plot.top - 1.0f || y > plot.bottom + 1.0f)
            continue;

        const auto yi = std::floor (y);
        g.setColour (std::abs (d) < 0.01f ? Colors::graphZeroGridLine : Colors::graphGridLine);
        g.drawHorizontalLine ((int) yi, plot.left, plot.right);

        g.setColour (Colors::graphDbLabel);
        // The box is centred on its grid line and right-aligned, so numbers of different lengths
        // line up; at scale 1 it runs from 10 to 90 pixels.
        g.drawText (juce::String (juce::roundToInt (d)),
                    juce::Rectangle<int> ((int) (10.0f * s), (int) (yi - labelHeight / 2.0f), (int) (80.0f * s),
                                          (int) labelHeight),
                    juce::Justification::centredRight, true);
    }

    g.setColour (Colors::graphGridLine);

    for (auto f : frequencyLines)
    {
        const auto x = geometry.freqToX (f);

        if (x >= plot.left - 0.5f && x <= plot.right + 0.5f)
            g.drawVerticalLine (juce::roundToInt (x), plot.top, plot.bottom);
    }

    const auto labelWidth = (int) juce::jmax (64.0f * s, 34.0f);
    const auto labelY     = (int) plot.bottom + (int) (12.0f * s);
    g.setFont (interFont (juce::jmax (24.0f * s, 11.0f)));
    g.setColour (Colors::graphFrequencyLabel);

    for (auto f : frequencyLabels)
    {
        auto x = geometry.freqToX (f);

        if (x < plot.left - 1.0f || x > plot.right + 1.0f)
            continue;

        // The end labels are nudged right: clear of the dB labels on the left, onto the border line on the right.
        if (f <= 25.0f)
            x += 8.0f * s;
        else if (f >= 19000.0f)
            x += 10.0f * s;

        // Half the box width is taken off so that the label is centred on its nudged x. At scale
        // 0.5 the 20 Hz label moves 4 pixels and the 20 kHz label 5.
        g.drawText (frequencyLabelText (f),
                    juce::Rectangle<int> (juce::roundToInt (x) - labelWidth / 2, labelY, labelWidth, (int) labelHeight),
                    juce::Justification::centred, true);
    }

    g.setColour (Colors::graphGridLine);
    g.drawVerticalLine (juce::roundToInt (plot.right), plot.top, plot.bottom);
}

void GraphPainter::paintResponseFill (juce::Graphics& g) const
{
    if (response.getFillPath().isEmpty())
        return;

    const auto plot     = geometry.getPlotArea();
    const auto fadeEndY = geometry.gainToY (-18.5f);
    juce::Graphics::ScopedSaveState fadeState (g);
    g.reduceClipRegion (geometry.getPlotClip());

    // Below the gradient's end the fill is fully transparent: not filling there saves a large area.
    g.reduceClipRegion (
        juce::Rectangle<float> (plot.left, plot.top, plot.width, fadeEndY + 1.0f - plot.top).getSmallestIntegerContainer());
    // The fade runs from the 0 dB line down to -18.5 dB. A linear gradient holds its end colours
    // beyond its ends, so fill above 0 dB has the full top colour. Moving the lower end must also
    // move the clip above, which is why both use fadeEndY.
    g.setGradientFill (juce::ColourGradient (Colors::graphResponseFillTop, plot.left, plot.zeroY,
                                             Colors::graphResponseFillBottom, plot.left, fadeEndY, false));
    g.fillPath (response.getFillPath());
}

// Shared by the cached picture and the direct fill, so the spectrum looks the same either way.
// Both ends have the same x, which makes the gradient purely vertical, from -4 dB to the plot's
// bottom.
juce::ColourGradient GraphPainter::spectrumGradient() const
{
    const auto plot = geometry.getPlotArea();
    return { Colors::graphSpectrumFillTop,
             plot.left,
             geometry.gainToY (-4.0f),
             Colors::graphSpectrumFillBottom,
             plot.left,
             plot.bottom,
             false };
}

void GraphPainter::paintSpectrum (juce::Graphics& g, bool fromCache) const
{
    if (trace.getFill().isEmpty())
        return;

    if (fromCache)
    {
        // A copy of the pre-filled picture inside the outline: an image fill would tile, at a cost per pixel.
        juce::Graphics::ScopedSaveState fillState (g);
        g.reduceClipRegion (trace.getFill());
        g.setOpacity (1.0f);
        // The picture covers the whole graph, so drawing it at the origin lines it up with the
        // backdrop. It already contains card, grid and response fill, and being opaque it replaces
        // them inside the outline instead of blending them again.
        g.drawImageAt (filledBackdrop, 0, 0);
    }
    else
    {
        g.setGradientFill (spectrumGradient());
        g.fillPath (trace.getFill());
    }

    // The edge is drawn live on both routes, as the images hold nothing that depends on the trace.
    g.setColour (Colors::graphSpectrumEdge);
    g.fillPath (trace.getOutline());
}

void GraphPainter::paintRemovedBand (juce::Graphics& g) const
{
    if (trace.getRemovedBand().isEmpty())
        return;

    g.setColour (Colors::graphRemovedSpectrum);
    g.fillPath (trace.getRemovedBand());
}

void GraphPainter::paintCurve (juce::Graphics& g) const
{
    if (response.getCurvePath().isEmpty())
        return;

    // The glow goes under the line. Both are ready-made outlines, filled rather than stroked, so
    // no stroke has to be computed here. This also fills curveLayer, so the cached and the direct
    // curve match.
    g.setColour (Colors::graphCurveGlow);
    g.fillPath (response.getGlowOutline());
    g.setColour (Colors::graphCurve);
    g.fillPath (response.getLineOutline());
}

void GraphPainter::paintHandle (juce::Graphics& g, bool isHighPass, bool enabled) const
{
    const auto s      = geometry.getDesignScale();
    const auto r      = geometry.getHandleRadius();
    const auto p      = geometry.getHandlePosition (isHighPass);
    const auto target = isHighPass ? GraphGeometry::highPassTarget : GraphGeometry::lowPassTarget;
    // Counting the drag as well keeps the handle lit when the pointer runs ahead of it, for
    // example past the end of the frequency range.
    const auto active = interaction.getHoverTarget() == target || interaction.getDragTarget() == target;

    if (enabled)
    {
        g.setColour (active ? Colors::graphHandleHaloActive : Colors::graphHandleHalo);
        // paint() skips a handle by testing a circle of r + 6 * s, the active halo's size. A
        // larger halo here needs the same change there, or its rim could be left out of a partial
        // repaint.
        g.fillEllipse (circleAround (p, active ? r + 6.0f * s : r + 3.5f * s));
        g.setColour (Colors::graphHandleBody);
        g.fillEllipse (circleAround (p, r));
        g.setColour (Colors::graphHandleRing);
        g.drawEllipse (circleAround (p, r), juce::jmax (2.2f * s, 1.8f));
        g.setColour (Colors::graphHandleDot);
        g.fillEllipse (circleAround (p, juce::jmax (5.5f * s, 3.0f)));
        return;
    }

    // A disabled handle has no halo; hovering or dragging shows only in the colours of its ring
    // and dot.
    g.setColour (Colors::graphDisabledHandleBody);
    g.fillEllipse (circleAround (p, r));
    g.setColour (active ? Colors::graphDisabledRingActive : Colors::graphDisabledRingIdle);
    g.drawEllipse (circleAround (p, r), juce::jmax (1.6f * s, 1.3f));
    g.setColour (active ? Colors::graphDisabledDotActive : Colors::graphDisabledDotIdle);
    g.fillEllipse (circleAround (p, juce::jmax (4.0f * s, 2.5f)));
}

void GraphPainter::paintBadge (juce::Graphics& g, const FilterParams& params, bool isHighPass) const
{
    const auto s       = geometry.getDesignScale();
    // The box comes from the geometry and is not measured from the text. The geometry has to be
    // told through setBadgesNamePlacements when a badge carries a placement, or the longer text is
    // squeezed or shortened to fit.
    const auto bounds  = geometry.getBadgeBounds (isHighPass);
    const auto corner  = 3.5f * s;
    const auto enabled = isHighPass ? params.hpfEnabled : params.lpfEnabled;

    g.setColour (enabled ? Colors::graphBadgeFillOn : Colors::graphBadgeFillOff);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (enabled ? Colors::graphBadgeOutlineOn : Colors::graphBadgeOutlineOff);
    g.drawRoundedRectangle (bounds, corner, enabled ? 0.8f * s : 0.7f * s);

    g.setFont (interFont (juce::jmax (13.5f * s, 11.0f), juce::Font::bold));
    g.setColour (enabled ? Colors::graphBadgeTextOn : Colors::graphBadgeTextOff);
    g.drawText (badgeText (params, isHighPass), bounds.toNearestInt(), juce::Justification::centred, true);
}

void GraphPainter::paintOverlay (juce::Graphics& g) const
{
    // The time left is worked out from the clock at each paint, so the fade advances only as far
    // as the graph keeps being repainted.
    const auto remainingMs = interaction.getOverlayExpiryMs() - juce::Time::currentTimeMillis();
    const auto& text       = interaction.getOverlayText();

    if (remainingMs <= 0 || text.isEmpty())
        return;

    const auto s    = geometry.getDesignScale();
    const auto r    = geometry.getHandleRadius();
    const auto plot = geometry.getPlotArea();
    const auto font = interFont (juce::jmax (15.0f * s, 12.0f), juce::Font::bold);
    // Full strength until 300 ms remain, then a linear fade: 150 ms left gives 0.5. A message
    // shown for 1200 ms is therefore solid for the first 900.
    const auto fade = juce::jlimit (0.0f, 1.0f, (float) remainingMs / overlayFadeMs);
    const auto boxW = font.getStringWidthFloat (text) + 20.0f * s;
    const auto boxH = font.getHeight() + 10.0f * s;

    const auto anchor = interaction.getOverlayAnchor();
    // Written out because juce::jlimit expects its limits in order, while here the upper one falls
    // below the lower when the box is larger than the plot.
    const auto limited = [] (float value, float low, float high) { return value < low ? low : juce::jmin (value, high); };
    // Centred on the anchor, then kept 4 * s inside the plot. With the plot's right edge at 1000,
    // a box 120 wide and a scale of 1, x goes no further than 876.
    const auto x       = limited (anchor.x - boxW / 2.0f, plot.left + 4.0f * s, plot.right - boxW - 4.0f * s);
    const auto y       = limited (anchor.y + r + 10.0f * s, plot.top + 4.0f * s, plot.bottom - boxH - 4.0f * s);
    const juce::Rectangle<float> box (x, y, boxW, boxH);

    g.setColour (Colors::graphOverlayFill.withMultipliedAlpha (fade));
    g.fillRoundedRectangle (box, 6.0f * s);
    g.setColour (Colors::graphOverlayOutline.withMultipliedAlpha (fade));
    g.drawRoundedRectangle (box, 6.0f * s, 1.2f * s);
    g.setFont (font);
    g.setColour (Colors::graphOverlayText.withMultipliedAlpha (fade));
    // No ellipsis is wanted, since the box was sized from this text in this font.
    g.drawText (text, box.toNearestInt(), juce::Justification::centred, false);
}
} // namespace Tolvane
