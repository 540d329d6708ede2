// Stands in for the editor in the reliability builds, which compile the processor without the UI sources.
// The processor's createEditor only needs this constructor to link; nothing in these builds opens an editor.

#include <cstdio>
#include <cstdlib>

class PelmaraAudioProcessor;

class PelmaraAudioProcessorEditor
{
public:
    explicit PelmaraAudioProcessorEditor (PelmaraAudioProcessor&);
};

PelmaraAudioProcessorEditor::PelmaraAudioProcessorEditor (PelmaraAudioProcessor&)
{
    std::fputs ("The reliability builds have no editor.\n", stderr);
    std::abort();
}
