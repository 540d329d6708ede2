#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Tolvane
{
/** Runs a change to one parameter inside its change gesture, so that the host records one edit; a missing
    parameter still runs the change, without a gesture. */
inline void changeInGesture (juce::AudioProcessorParameter* parameter, const std::function<void()>& change)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();

    change();

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

/** The undo history of the processor, when it keeps one. */
inline EditHistory* editHistoryOf (juce::AudioProcessor& processor)
{
    auto* pelmara = dynamic_cast<PelmaraAudioProcessor*> (&processor);
    return pelmara != nullptr ? &pelmara->getEditHistory() : nullptr;
}

/** Runs a change that may set every parameter (a preset, a slot) with each parameter inside a gesture; the
    undo step it makes takes the name given. */
inline void changeAllInGesture (juce::AudioProcessor& processor, const std::function<void()>& change,
                                const juce::String& stepName = {})
{
    const auto& all = processor.getParameters();

    if (auto* history = editHistoryOf (processor); history != nullptr && stepName.isNotEmpty())
        history->nameNextStep (stepName);

    for (auto* parameter : all)
        parameter->beginChangeGesture();

    change();

    for (auto* parameter : all)
        parameter->endChangeGesture();
}
} // namespace Tolvane
