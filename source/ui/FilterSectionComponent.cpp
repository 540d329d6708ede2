#include "FilterSectionComponent.h"

namespace Tolvane
{
FrequencySelectorBox::FrequencySelectorBox (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool highPass)
    : parameters (tree), parameterID (id), isHighPass (highPass)
{
    parameters.addParameterListener (parameterID, this);
}

FrequencySelectorBox::~FrequencySelectorBox()
{
    parameters.removeParameterListener (parameterID, this);
}

void FrequencySelectorBox::mouseEnter (const juce::MouseEvent&) {}
void FrequencySelectorBox::mouseExit (const juce::MouseEvent&) {}
void FrequencySelectorBox::mouseDown (const juce::MouseEvent&) {}
void FrequencySelectorBox::mouseDrag (const juce::MouseEvent&) {}
void FrequencySelectorBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void FrequencySelectorBox::paint (juce::Graphics&) {}
void FrequencySelectorBox::parameterChanged (const juce::String&, float) {}

FilterSectionComponent::FilterSectionComponent (FilterType type, juce::AudioProcessorValueTreeState& tree)
    : filterType (type),
      parameters (tree),
      frequencyBox (tree, type == FilterType::LowPass ? "lpf_freq" : "hpf_freq", type != FilterType::LowPass)
{
}

FilterSectionComponent::~FilterSectionComponent() = default;

void FilterSectionComponent::paint (juce::Graphics&) {}
void FilterSectionComponent::resized() {}
} // namespace Tolvane
