/*
 * Builds the plug-in's window, connects its controls to the processor and draws a backdrop scaled
 * from a 1600 x 900 canvas. The constructor does the wiring and sets the size last, which runs
 * resized() to place the children; paint() copies a cached picture that paintBackdrop() redraws
 * when the pixel size changes. Touching either filter's controls goes through focusFilter(), which
 * sets the processor's audition focus and repaints the graph that reads it back. The processor
 * must outlive the editor, whose callbacks and destructor use it.
 */
#include "PluginEditor.h"

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "ui/Colors.h"
#include "ui/UndoKeys.h"

namespace
{
constexpr float designWidth  = 1600.0f;
constexpr float designHeight = 900.0f;
constexpr int tooltipDelayMs = 400;

using Tolvane::AuditionFocus;
using FilterType = Tolvane::FilterSectionComponent::FilterType;
} // namespace

// The header is constructed before the graph, so its callbacks, which reach the graph through
// `this`, must not run until the members are complete.
PelmaraAudioProcessorEditor::PelmaraAudioProcessorEditor (PelmaraAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      header (
          processorToEdit.getParameterTree(), processorToEdit.getPresetManager(),
          [this] (bool linked) { frequencyGraph.getInteraction().handlesLinked = linked; },
          [this] (bool on) { audioProcessor.setOversampling2x (on); },
          [this] { return audioProcessor.isOversampling2x(); },
          [this] (bool on)
          {
    audioProcessor.setDeltaMonitoring (on);
    frequencyGraph.repaint();
          },
          [this] { return audioProcessor.isDeltaMonitoring(); }),
frequencyGraph (processorToEdit.getParameterTree(), processorToEdit.getSpectrumAnalyzer(),
                [&processorToEdit] { return processorToEdit.getSampleRate(); }),
hpfSection (FilterType::HighPass, processorToEdit.getParameterTree()), hpfCurveKnob ("Curve", false),
resonanceKnob ("Resonance", true), lpfCurveKnob ("Curve", false),
lpfSection (FilterType::LowPass, processorToEdit.getParameterTree()),
levelMatchBadge (processorToEdit.getParameterTree()), tooltipWindow (*this, { &levelMatchBadge }, tooltipDelayMs)
{
    setLookAndFeel (&customLookAndFeel);
    // Being opaque obliges paint() to cover every pixel, except where the graph's own opaque area
    // does.
    setOpaque (true);

    frequencyGraph.setDeltaStateProviders ([this] { return audioProcessor.isDeltaMonitoring(); },
                                           [this] { return audioProcessor.getAuditionFocus(); });
    // While the flag is set, latency reports come from the graph's refresh; the destructor clears
    // it because that refresh ends with the editor.
    frequencyGraph.onRefresh = [this] { audioProcessor.reportLatency(); };
    audioProcessor.setLatencyReportedByEditor (true);

    // The stored choice goes to the graph first. From then on the menu reads its tick from the
    // graph and writes each change to both graph and settings, so the two agree.
    frequencyGraph.setShowsRemovedSpectrum (userSettings.isRemovedSpectrumShown());
    auto& optionsMenu                        = header.getOptionsMenu();
    optionsMenu.removedSpectrumShownProvider = [this] { return frequencyGraph.showsRemovedSpectrum(); };
    optionsMenu.onRemovedSpectrumChanged     = [this] (bool shown)
    {
        frequencyGraph.setShowsRemovedSpectrum (shown);
        userSettings.setRemovedSpectrumShown (shown);
    };

    frequencyGraph.getInteraction().onHandleInteraction = [this] (bool isHighPass)
    { focusFilter (isHighPass ? AuditionFocus::HighPass : AuditionFocus::LowPass); };
    hpfSection.onInteraction   = [this] { focusFilter (AuditionFocus::HighPass); };
    lpfSection.onInteraction   = [this] { focusFilter (AuditionFocus::LowPass); };
    hpfCurveKnob.onInteraction = [this] { focusFilter (AuditionFocus::HighPass); };
    lpfCurveKnob.onInteraction = [this] { focusFilter (AuditionFocus::LowPass); };

    auto& tree = audioProcessor.getParameterTree();
    addAndMakeVisible (header);
    addAndMakeVisible (frequencyGraph);
    addAndMakeVisible (hpfSection);
    hpfCurveKnob.attachToParameter (tree, Tolvane::ParameterIDs::hpfCurve);
    addAndMakeVisible (hpfCurveKnob);
    resonanceKnob.attachToParameter (tree, Tolvane::ParameterIDs::resonance);
    addAndMakeVisible (resonanceKnob);
    lpfCurveKnob.attachToParameter (tree, Tolvane::ParameterIDs::lpfCurve);
    addAndMakeVisible (lpfCurveKnob);
    addAndMakeVisible (lpfSection);
    addAndMakeVisible (levelMatchBadge);

    // Tab walks the controls in reading order: the header left to right, the graph's two handles, the
    // high-pass panel and knob, the resonance, the low-pass knob and panel, then the level match.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    const std::initializer_list<juce::Component*> readingOrder { &header,       &frequencyGraph, &hpfSection,
                                                                 &hpfCurveKnob, &resonanceKnob,  &lpfCurveKnob,
                                                                 &lpfSection,   &levelMatchBadge };
    // Numbering starts at 1, because the framework treats an explicit order of 0 as none set.
    auto order = 0;
    for (auto* child : readingOrder)
        child->setExplicitFocusOrder (++order);

    // Listening to nested children as well is what brings clicks on any control to mouseDown().
    addMouseListener (this, true);
    wheelRunWatcher.onWheel = [this] { audioProcessor.getEditHistory().joinWheelRun(); };
    addMouseListener (&wheelRunWatcher, true);

    setResizable (true, true);
    // These limits keep the design scale between 0.5 and 1; the 16:9 ratio keeps the horizontal
    // and vertical scales equal but for rounding.
    setResizeLimits (800, 450, 1600, 900);
    getConstrainer()->setFixedAspectRatio (1.7777777777777777);
    // Comes last because it calls resized() at once, which needs the children in place.
    setSize (800, 450);
}

PelmaraAudioProcessorEditor::~PelmaraAudioProcessorEditor()
{
    audioProcessor.setLatencyReportedByEditor (false);
    removeMouseListener (this);
    removeMouseListener (&wheelRunWatcher);

    // An About box still open outlives the editor: it falls back to the framework's look.
    auto& desktop = juce::Desktop::getInstance();
    // Comparing look-and-feel addresses leaves alert windows that use another look alone, such as
    // those of a second editor in the same process.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (&window->getLookAndFeel() == &customLookAndFeel)
                window->setLookAndFeel (nullptr);

    // The look-and-feel is a member and dies before the Component base class, so it has to be
    // detached here.
    setLookAndFeel (nullptr);
}

bool PelmaraAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Undo keys come first and work whichever child passed the key up; the repaint shows the
    // restored values.
    if (Tolvane::handleUndoKeys (audioProcessor.getEditHistory(), key))
    {
        repaint();
        return true;
    }

    // With a child focused this returns false, which leaves Tab to the framework's own traversal;
    // only the bare editor needs help to enter its controls.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

void PelmaraAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // With no focused component this is null, both tests below fail and the editor takes the
    // focus.
    auto* focused = getCurrentlyFocusedComponent();

    // A knob's text field keeps the focus while it is clicked into.
    if (focused == this || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return;

    grabKeyboardFocus();
}

void PelmaraAudioProcessorEditor::parentHierarchyChanged()
{
    // Up to 20 attempts 100 ms apart give the window about two seconds to appear. In a plug-in
    // host the focus is left alone.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        takeFocusOnceShown (20);
}

void PelmaraAudioProcessorEditor::takeFocusOnceShown (int attemptsLeft)
{
    // The window maps some time after the editor joins it; until then it cannot take the focus.
    juce::Component::SafePointer<PelmaraAudioProcessorEditor> safeThis (this);
    // The editor may be deleted before the delay ends, hence the safe pointer. Focus already on
    // the editor or one of its children ends the retries, so a control the user has chosen keeps
    // it.
    juce::Timer::callAfterDelay (100,
                                 [safeThis, attemptsLeft]
                                 {
        if (safeThis == nullptr || safeThis->hasKeyboardFocus (true))
            return;

        if (safeThis->isShowing())
            safeThis->grabKeyboardFocus();

        // The count passed on falls by one each time; the attempt that sees 1 is the last.
        if (! safeThis->hasKeyboardFocus (true) && attemptsLeft > 1)
            safeThis->takeFocusOnceShown (attemptsLeft - 1);
    });
}

void PelmaraAudioProcessorEditor::focusFilter (AuditionFocus focus)
{
    audioProcessor.setAuditionFocus (focus);
    frequencyGraph.repaint();
}

//==============================================================================
void PelmaraAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The cache is sized in physical pixels: an 800 x 450 editor on a display scale of 2 gets a
    // 1600 x 900 image. The minimum of 1 avoids an empty image.
    const auto scale  = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width  = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    if (backdropCache.getWidth() != width || backdropCache.getHeight() != height)
    {
        backdropCache = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics backdrop (backdropCache);
        // Uses the rounded pixel size rather than the display scale, so the drawing ends exactly
        // at the image's edge: 801 units at 1.25 make 1001 pixels, and the factor is 1001 / 801.
        backdrop.addTransform (juce::AffineTransform::scale ((float) width / (float) juce::jmax (1, getWidth()),
                                                             (float) height / (float) juce::jmax (1, getHeight())));
        paintBackdrop (backdrop);
    }

    // The graph's card hides the backdrop behind its interior: not copying it there keeps the graph's
    // 40 Hz repaints of its spectrum from copying the backdrop underneath every time.
    juce::Graphics::ScopedSaveState state (g);

    // The graph gives its opaque area in its own coordinates, so its position is added. That area
    // must really be painted by the graph, since nothing is drawn beneath it here.
    if (frequencyGraph.isVisible())
        g.excludeClipRegion (frequencyGraph.getOpaqueArea() + frequencyGraph.getPosition());

    g.drawImage (backdropCache, getLocalBounds().toFloat());
}

void PelmaraAudioProcessorEditor::paintBackdrop (juce::Graphics& g) const
{
    // Draws in editor units, not pixels; at 800 x 450 both factors are 0.5 and the panel becomes
    // 14, 10, 772 x 426.
    const auto sx = (float) getWidth() / designWidth;
    const auto sy = (float) getHeight() / designHeight;

    g.fillAll (Tolvane::Colors::editorBackdrop);

    const juce::Rectangle<float> panelArea (28.0f * sx, 20.0f * sy, 1544.0f * sx, 852.0f * sy);
    juce::Path panel;
    panel.addRoundedRectangle (panelArea, 28.0f * sx);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (panel);

        // The glow sits low in the panel and fades out towards its top.
        const auto centreX = panelArea.getCentreX();
        // The gradient is radial, its radius the distance from glowY to fadeY. At design size
        // these are 633.44 and 80, so the glow reaches the backdrop colour 553.44 units from its
        // centre.
        const auto glowY   = panelArea.getY() + 0.72f * panelArea.getHeight();
        const auto fadeY   = panelArea.getY() + 60.0f * sy;
        g.setGradientFill (juce::ColourGradient (Tolvane::Colors::editorPanelGlow, centreX, glowY,
                                                 Tolvane::Colors::editorBackdrop, centreX, fadeY, true));
        g.fillPath (panel);

        g.setColour (Tolvane::Colors::headerSeparator);
        // 88 is the header's lower edge (15 + 73). Dropping the fraction puts the one-unit line on
        // a whole coordinate, so it stays sharp at a display scale of 1.
        g.fillRect (panelArea.getX() + 1.0f, (float) (int) (88.0f * sy), panelArea.getWidth() - 2.0f, 1.0f);

        g.setColour (Tolvane::Colors::columnDivider);
        // The dividers stand in the gaps between each filter panel and its curve knob: 388 to 467
        // on the left, 1131 to 1213 on the right.
        for (const auto dividerX : { 440.0f * sx, 1162.0f * sx })
            g.fillRect (dividerX, 565.0f * sy, 1.0f, (796.0f - 565.0f) * sy);
    }

    // Taking the inset off the corner radius keeps the border concentric with the panel: 28 - 5.5
    // = 22.5 at design size.
    const auto inset = 5.5f * sx;
    g.setColour (Tolvane::Colors::editorInnerBorder);
    g.drawRoundedRectangle (panelArea.reduced (inset), juce::jmax (28.0f * sx - inset, 4.0f), 1.3f * sx);
}

void PelmaraAudioProcessorEditor::resized()
{
    const auto sx = (double) getWidth() / (double) designWidth;
    const auto sy = (double) getHeight() / (double) designHeight;

    // Set before any child is placed, so that a child laying itself out in its own resized() finds
    // the new scale.
    customLookAndFeel.setEditorScale ((float) sx);

    // Takes design coordinates and rounds position and size separately; at half scale the
    // high-pass panel lands at 60, 284 with size 134 x 101.
    auto place = [sx, sy] (juce::Component& child, double x, double y, double w, double h)
    {
        child.setBounds (juce::roundToInt (x * sx), juce::roundToInt (y * sy), juce::roundToInt (w * sx),
                         juce::roundToInt (h * sy));
    };

    place (header, 59, 15, 1486, 73);
    place (frequencyGraph, 85, 115, 1435, 404);
    place (hpfSection, 120, 568, 268, 202);
    place (lpfSection, 1213, 568, 272, 202);
    place (hpfCurveKnob, 467, 587, 176, 260);
    place (resonanceKnob, 668, 526, 260, 340);
    place (lpfCurveKnob, 955, 587, 176, 260);
    place (levelMatchBadge, 0, 807, 1600, 48);
    // The badge's strip spans the full width and overlaps the lower part of the knobs, so it must
    // stay in front; false leaves the focus alone.
    levelMatchBadge.toFront (false);
}
