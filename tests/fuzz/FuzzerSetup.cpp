// Shared by every fuzz target: JUCE's message manager and fonts, set up once per run and never torn down,
// because the processors some targets keep for the whole run must outlive it.

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);
    return 0;
}
