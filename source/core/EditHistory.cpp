/*
 * Records undo steps by comparing a snapshot taken when the first change gesture opens with one
 * taken when the last closes. Undo and redo move a step between two stacks and write back its
 * before or after snapshot. A wheel event's gestures have to be closed before joinWheelRun is
 * called, as it works on the step they finished.
 */
#include "EditHistory.h"

namespace Tolvane
{
namespace
{
constexpr juce::uint32 wheelRunGapMilliseconds = 800;
} // namespace

EditHistory::EditHistory (juce::AudioProcessor& owner, PresetManager& presets)
    : processor (owner),
      presetManager (presets)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void EditHistory::nameNextStep (const juce::String& what)
{
    pendingName = what;
}

void EditHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Only the editor opens gestures, on the message thread; undo's own gestures make no step.
    if (applying || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (gestureIsStarting)
    {
        // Gestures may overlap: with two open the count goes 0, 1, 2, 1, 0, so one snapshot is
        // taken and one step finished.
        if (openGestures++ == 0)
            stepStart = capture();
    }
    else if (openGestures > 0 && --openGestures == 0)
    {
        finishStep();
    }
}

EditHistory::Snapshot EditHistory::capture() const
{
    Snapshot snapshot;
    for (const auto* parameter : processor.getParameters())
        snapshot.values.push_back (parameter->getValue());

    snapshot.presets = presetManager.getMemento();
    return snapshot;
}

std::vector<int> EditHistory::changedBetween (const Snapshot& before, const Snapshot& after)
{
    std::vector<int> changed;
    for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
        if (before.values[i] != after.values[i])
            changed.push_back ((int) i);

    return changed;
}

juce::String EditHistory::nameFor (const std::vector<int>& changed) const
{
    if (changed.size() == 1)
        if (auto* parameter = processor.getParameters()[changed.front()])
            return parameter->getName (64);

    return "Edit";
}

void EditHistory::finishStep()
{
    Step step;
    step.after   = capture();
    step.before  = std::move (stepStart);
    step.changed = changedBetween (step.before, step.after);

    // Taken before the early return, so a name given to gestures that changed nothing does not
    // stick to a later step.
    const auto name = std::exchange (pendingName, {});

    if (step.changed.empty() && step.before.presets == step.after.presets)
        return;

    step.name       = name.isNotEmpty() ? name : nameFor (step.changed);
    step.finishedAt = juce::Time::getMillisecondCounter();

    undoSteps.push_back (std::move (step));
    redoSteps.clear();
    newestStepIsFresh = true;

    while (undoSteps.size() > maxSteps)
        undoSteps.pop_front();
}

void EditHistory::joinWheelRun()
{
    // The flag limits this to a step not yet checked: a wheel event that made none must not mark
    // an older drag as wheel movement.
    if (! std::exchange (newestStepIsFresh, false) || undoSteps.empty())
        return;

    auto& newest     = undoSteps.back();
    newest.fromWheel = true;

    if (undoSteps.size() < 2)
        return;

    auto& previous = undoSteps[undoSteps.size() - 2];

    // The gap counts from the last joined step, so steps at 0, 500 and 1000 ms form one run.
    // Unsigned subtraction stays right when the millisecond counter wraps.
    if (! previous.fromWheel || previous.changed != newest.changed
        || newest.finishedAt - previous.finishedAt > wheelRunGapMilliseconds)
        return;

    // The joined step keeps its first before: 0.5 to 0.6 and 0.6 to 0.7 become 0.5 to 0.7. Both
    // fields are taken over before pop_back destroys newest.
    previous.after      = std::move (newest.after);
    previous.finishedAt = newest.finishedAt;
    undoSteps.pop_back();

    // A run that wheels back to where it began changed nothing.
    if (changedBetween (previous.before, previous.after).empty())
        undoSteps.pop_back();
}

//==============================================================================
bool EditHistory::undo()
{
    if (undoSteps.empty())
        return false;

    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    apply (step, step.before);
    redoSteps.push_back (std::move (step));
    return true;
}

bool EditHistory::redo()
{
    if (redoSteps.empty())
        return false;

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    apply (step, step.after);
    undoSteps.push_back (std::move (step));
    return true;
}

void EditHistory::apply (const Step& step, const Snapshot& target)
{
    // The gestures below call parameterGestureChanged back; without this flag an undo would record
    // itself as a new step and clear the redo stack.
    const juce::ScopedValueSetter<bool> guard (applying, true);
    const auto& all = processor.getParameters();

    // The host hears the whole step as one edit: every gesture opens before the first value moves.
    for (auto index : step.changed)
        all[index]->beginChangeGesture();

    for (auto index : step.changed)
        all[index]->setValueNotifyingHost (target.values[(size_t) index]);

    for (auto index : step.changed)
        all[index]->endChangeGesture();

    presetManager.restoreMemento (target.presets);
    // A wheel event that follows must not take the step now on top for its own.
    newestStepIsFresh = false;
}

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
    newestStepIsFresh = false;
}
} // namespace Tolvane
