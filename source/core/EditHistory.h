#pragma once

#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <vector>

namespace Tolvane
{
/** Undo and redo of the editor's changes. A step is everything that changes between the first change gesture
    opening and the last one closing: a drag, a typed value, a key press, a preset load, an A/B switch. The
    host's own changes (automation, program changes, a restored state) come without gestures and never make a
    step. Undo and redo set only the parameters the step changed, each inside a gesture, and put back the
    preset manager's slots and current preset. Message thread only. */
class EditHistory final : private juce::AudioProcessorParameter::Listener
{
public:
    /** Listens to the gestures of every parameter of the processor. */
    EditHistory (juce::AudioProcessor& processor, PresetManager& presetManager);
    ~EditHistory() override;

    /** The number of steps kept; older ones are forgotten. */
    static constexpr size_t maxSteps = 200;

    /** Names the step that the next gestures make ("Preset Change"); a step of one parameter is otherwise named
        after it, and any other step "Edit". */
    void nameNextStep (const juce::String& what);

    bool canUndo() const noexcept { return ! undoSteps.empty(); }
    bool canRedo() const noexcept { return ! redoSteps.empty(); }

    /** The name of the step undo would take back, or empty. */
    juce::String getUndoName() const { return canUndo() ? undoSteps.back().name : juce::String(); }

    /** The name of the step redo would make again, or empty. */
    juce::String getRedoName() const { return canRedo() ? redoSteps.back().name : juce::String(); }

    /** Takes back the newest step; false when there is none. */
    bool undo();

    /** Makes the step undone last again; false when there is none. */
    bool redo();

    /** Forgets every step. */
    void clear();

    /** Called after a wheel event: the step it made joins the one before when both come from the wheel on
        the same parameters within a moment, so that a wheel run is one step. */
    void joinWheelRun();

private:
    struct Snapshot
    {
        std::vector<float> values;
        PresetManager::Memento presets;
    };

    struct Step
    {
        juce::String name;
        Snapshot before, after;
        std::vector<int> changed; // indices of the parameters the step changed
        bool fromWheel          = false;
        juce::uint32 finishedAt = 0;
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    Snapshot capture() const;
    void finishStep();
    void apply (const Step& step, const Snapshot& target);
    static std::vector<int> changedBetween (const Snapshot& before, const Snapshot& after);
    juce::String nameFor (const std::vector<int>& changed) const;

    juce::AudioProcessor& processor;
    PresetManager& presetManager;
    std::deque<Step> undoSteps, redoSteps;
    Snapshot stepStart;
    juce::String pendingName;
    int openGestures       = 0;
    bool applying          = false;
    bool newestStepIsFresh = false; // recorded since the last wheel check

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace Tolvane
