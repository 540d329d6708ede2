/*
 * Shows a batch's progress by polling: renders leave their fraction and closing line in a slot per
 * file, and refresh collects them, printing each closing line once before it redraws the bar.
 * Closing lines are numbered in the order refresh finds them, not by file index.
 */
#include "RenderProgress.h"

namespace Tolvane::Render
{
namespace
{
constexpr int barWidth          = 32;
constexpr const char* clearLine = "\r\033[K";
} // namespace

RenderProgress::RenderProgress (std::ostream& streamToUse, bool showLiveBar, int totalFiles)
    : stream (streamToUse),
      liveBar (showLiveBar),
      numFiles (totalFiles),
      slots (new Slot[(size_t) totalFiles])
{
}

void RenderProgress::setFraction (int file, double fraction) noexcept
{
    jassert (juce::isPositiveAndBelow (file, numFiles));
    slots[(size_t) file].fraction.store (fraction, std::memory_order_relaxed);
}

void RenderProgress::setFinished (int file, const juce::String& line)
{
    jassert (juce::isPositiveAndBelow (file, numFiles));
    auto& slot = slots[(size_t) file];
    slot.line  = line;
    slot.fraction.store (1.0, std::memory_order_relaxed);
    // Must stay the last store: its release pairs with the acquire in refresh, so a thread that
    // sees true also sees the complete line.
    slot.finished.store (true, std::memory_order_release);
}

void RenderProgress::refresh()
{
    for (int i = 0; i < numFiles; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (slot.shown || ! slot.finished.load (std::memory_order_acquire))
            continue;

        slot.shown = true;
        ++numShown;

        // The bar has no newline, so it is wiped before the first closing line takes its place.
        if (barDrawn)
            stream << clearLine;

        stream << "[" << numShown << "/" << numFiles << "] " << slot.line.toStdString() << "\n";
        barDrawn = false;
    }

    if (liveBar)
        drawBar();

    stream.flush();
}

void RenderProgress::finish()
{
    refresh();

    if (barDrawn)
        stream << "\n";

    barDrawn = false;
    stream.flush();
}

void RenderProgress::drawBar()
{
    auto sum = 0.0;
    for (int i = 0; i < numFiles; ++i)
        sum += juce::jlimit (0.0, 1.0, slots[(size_t) i].fraction.load (std::memory_order_relaxed));

    // Every file weighs the same: two files at 1.0 and 0.5 give 0.75, which is 24 of 32 marks and
    // 75%. An empty batch counts as complete.
    const auto fraction = numFiles > 0 ? sum / numFiles : 1.0;
    const auto filled   = juce::jlimit (0, barWidth, (int) (fraction * barWidth));

    stream << clearLine << "[" << std::string ((size_t) filled, '#') << std::string ((size_t) (barWidth - filled), '-')
           << "] " << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3).toStdString() << "%  "
           << numShown << "/" << numFiles << " files";
    barDrawn = true;
}
} // namespace Tolvane::Render
