/*
 * Checks that the listener an LV2 host relies on hears about the whole parameter list after
 * moments that leave the values as they were. Each entry in moments runs on a fresh processor
 * built as an LV2 plugin, with AnnouncedIndices attached only while the moment is applied. The
 * indices it gathers must then number as many as the processor's parameters.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
/** What the LV2 wrapper's parameter listener sees: the indices it would send patch:Set for next run. */
struct AnnouncedIndices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // A set counts a parameter announced twice only once, so repeats can't make up for a missing
    // index.
    std::set<int> indices;
};

std::unique_ptr<PelmaraAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType type)
{
    // JUCE's constructor reads this type, so it must be set before the processor is made and
    // cleared afterwards, or later processors would also count as LV2.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<PelmaraAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

struct Moment
{
    const char* name;
    std::function<void (PelmaraAudioProcessor&)> apply;
};

const Moment moments[] = {
    { "prepare", [] (PelmaraAudioProcessor& p) { p.prepareToPlay (48000.0, 512); } },
    { "program", [] (PelmaraAudioProcessor& p) { p.setCurrentProgram (0); } },
    { "state",
      [] (PelmaraAudioProcessor& p)
      {
          juce::MemoryBlock block;
          p.getStateInformation (block);
          p.setStateInformation (block.getData(), (int) block.getSize());
      } },
    { "A/B", [] (PelmaraAudioProcessor& p) { p.getPresetManager().toggleAB(); } },
    { "copy A to B while B is active",
      [] (PelmaraAudioProcessor& p)
      {
          p.getPresetManager().toggleAB();
          p.getPresetManager().copyAToB();
      } },
};

TEST (Lv2ValueAnnouncement, EveryValueIsAnnouncedEvenWhenNothingChanged)
{
    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        auto processor = makeProcessorAs (juce::AudioProcessor::wrapperType_LV2);
        AnnouncedIndices announced;
        processor->addListener (&announced);

        moment.apply (*processor);
        processor->removeListener (&announced);

        EXPECT_EQ (announced.indices.size(), processor->getParameters().size());
    }
}
} // namespace
