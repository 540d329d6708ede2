#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <ostream>

namespace Tolvane::Render
{
/** The progress of a batch of renders on a stream: a live bar with the finished files above it on a terminal,
    otherwise one line per finished file. Renders report from any thread through atomics; only the thread that
    calls refresh and finish writes to the stream. */
class RenderProgress
{
public:
    RenderProgress (std::ostream& stream, bool liveBar, int numFiles);

    //==============================================================================
    /** Records how far a file has got (0 … 1). Any thread. */
    void setFraction (int file, double fraction) noexcept;

    /** Records that a file is done, with the line that tells the user how it went. Any thread. */
    void setFinished (int file, const juce::String& line);

    //==============================================================================
    /** Writes the lines of files finished since the last call and redraws the bar. */
    void refresh();

    /** The last refresh; leaves the stream at the start of a fresh line. */
    void finish();

private:
    struct Slot
    {
        std::atomic<double> fraction { 0.0 };
        std::atomic<bool> finished { false };
        juce::String line;  // written before finished is set, read after
        bool shown = false; // reporting thread only
    };

    void drawBar();

    std::ostream& stream;
    const bool liveBar;
    const int numFiles;
    std::unique_ptr<Slot[]> slots;
    int numShown  = 0;
    bool barDrawn = false;
};
} // namespace Tolvane::Render
