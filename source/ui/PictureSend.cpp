/*
 * Folds a burst of calls into one posted mouse query; a failed post leaves the flag false, so the
 * next call retries.
 */
#include "PictureSend.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
void sendPaintedPictureSoon()
{
#if JUCE_LINUX || JUCE_BSD
    static bool sendPosted = false; // message thread only

    if (sendPosted)
        return;

    sendPosted = juce::MessageManager::callAsync (
        []
        {
        sendPosted = false;
        juce::ignoreUnused (juce::Desktop::getMousePosition());
    });
#endif
}
} // namespace Tolvane
