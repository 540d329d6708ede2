#pragma once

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

/** Runs a change that may set every parameter (a preset, a slot) with each parameter inside a gesture. */
inline void changeAllInGesture (juce::AudioProcessor& processor, const std::function<void()>& change)
{
    const auto& all = processor.getParameters();

    for (auto* parameter : all)
        parameter->beginChangeGesture();

    change();

    for (auto* parameter : all)
        parameter->endChangeGesture();
}
} // namespace Tolvane
