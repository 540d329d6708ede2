#include "PluginProcessor.h"

#include "LeadingNumber.h"
#include "ParameterTable.h"

#include <cmath>

namespace
{
namespace ID = Tolvane::ParameterIDs;

// Positions in host order of the parameters the processor reads on its own, taken from the parameter table.
constexpr int bypassIndex       = ID::indexOf (ID::bypass);
constexpr int oversamplingIndex = ID::indexOf (ID::oversampling2x);
constexpr int levelMatchIndex   = ID::indexOf (ID::levelMatch);
constexpr int phaseModeIndex    = ID::indexOf (ID::phaseMode);
static_assert (bypassIndex >= 0 && oversamplingIndex >= 0 && levelMatchIndex >= 0 && phaseModeIndex >= 0,
               "every parameter the processor reads is in the parameter table");

// Lower limit for the chunk size: a host that announces 64 samples still gets room for 2048, so a
// later block of 512 goes through in one pass.
constexpr int minimumChunkSize = 2048;

// Samples beyond +120 dBFS are no audio a host means to send. They are held at that level, and non-finite
// samples become silence, so that nothing a host sends can overflow the filter or level-match state.
constexpr float sampleCeiling = 1.0e6f;

bool allWithinCeiling (const float* samples, int numSamples) noexcept
{
    // Branch-free so that it vectorises: the usual block is clean and costs one compare per sample.
    int outside = 0;
    // The test is a negated <= because comparisons with NaN are false: NaN counts as outside this
    // way, while a plain > would let it through.
    for (int i = 0; i < numSamples; ++i)
        outside |= ! (std::abs (samples[i]) <= sampleCeiling);
    return outside == 0;
}

// Works in place: 2.0e6 becomes 1.0e6, -2.0e6 becomes -1.0e6, and NaN or infinity becomes 0. The
// read-only scan comes first, so a block within the ceiling is not written to.
void scrubHostSamples (float* samples, int numSamples) noexcept
{
    if (allWithinCeiling (samples, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
        if (! (std::abs (samples[i]) <= sampleCeiling))
            samples[i] = std::isfinite (samples[i]) ? std::copysign (sampleCeiling, samples[i]) : 0.0f;
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (const ID::Parameter& row)
{
    const juce::ParameterID id { row.id, 1 };

    switch (row.kind)
    {
        case ID::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f);
        case ID::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, row.name, ID::choiceNames (row),
                                                                 (int) row.defaultValue);
        case ID::Kind::number: break;
    }

    auto attributes = juce::AudioParameterFloatAttributes();
    if (row.valueToText != nullptr)
        attributes = attributes.withStringFromValueFunction (row.valueToText);
    if (row.textToValue != nullptr)
        attributes = attributes.withValueFromStringFunction (row.textToValue);

    const auto& range = row.range;
    return std::make_unique<juce::AudioParameterFloat> (id, row.name,
                                                        juce::NormalisableRange<float> (range.min, range.max,
                                                                                        range.step, range.skew),
                                                        row.defaultValue, attributes);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PelmaraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : ID::table)
        layout.add (makeHostParameter (row));

    return layout;
}

//==============================================================================
PelmaraAudioProcessor::PelmaraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (parameters)
{
    for (int i = 0; i < ID::numParameters; ++i)
    {
        rawValues[(size_t) i]        = parameters.getRawParameterValue (ID::all[i]);
        lastFiniteValues[(size_t) i] = rawValue (i);
    }

    bypassParameter = parameters.getParameter (ID::bypass); // the wrappers ask for it on every block

    presetManager.onPresetLoaded = [this] (int)
    {
        filterEngine.setDeltaMonitoring (false);
        programChangeNotifier.notify();
        announceValuesToLv2Host();
    };
    presetManager.onStateLoaded = [this] { announceValuesToLv2Host(); };
    latencyReporter.start();
}

PelmaraAudioProcessor::~PelmaraAudioProcessor() = default;

//==============================================================================
void PelmaraAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    maxBlockSize = juce::jmax (samplesPerBlock, minimumChunkSize);

    // The first block is processed with the settings as they are now, not ramped into from the defaults.
    const auto snapshot = takeParameterSnapshot();
    filterEngine.setOversamplingEnabled (snapshot.oversampling2x);
    filterEngine.setParameters (snapshot);
    filterEngine.prepare (sampleRate, maxBlockSize);
    levelMatcher.prepare (sampleRate, maxBlockSize);
    levelMatcher.reset();
    prepared = true;
    // Linear phase, when wanted, was built by the engine's prepare.
    latencyReporter.tellLatency();

    // The LV2 wrapper prepares once, from its constructor: the moment the host can first learn the values.
    announceValuesToLv2Host();
}

void PelmaraAudioProcessor::releaseResources()
{
    filterEngine.reset();
    levelMatcher.reset();
    // From here until the next prepareToPlay, processBlock returns before it touches the engine.
    prepared = false;
}

Tolvane::FilterParams PelmaraAudioProcessor::takeParameterSnapshot() noexcept
{
    // A host can write NaN into a parameter; the audio then keeps the value that parameter had last.
    for (size_t i = 0; i < lastFiniteValues.size(); ++i)
    {
        const auto value = rawValue ((int) i);

        if (std::isfinite (value))
            lastFiniteValues[i] = value;
    }

    auto snapshot          = ID::makeFilterParams (lastFiniteValues);
    snapshot.auditionFocus = auditionFocus.load (std::memory_order_relaxed);
    return snapshot;
}

void PelmaraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numInputs  = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    // Channels without a matching input may hold leftovers from the host. They are cleared ahead
    // of the early return, so they are silent even while unprepared.
    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Unprepared (or released) there is nowhere to keep the dry signal: pass the audio untouched.
    if (numSamples == 0 || numInputs == 0 || ! prepared)
        return;

    // One snapshot serves the whole block, so all its chunks run with the same settings.
    const auto snapshot = takeParameterSnapshot();

    // Bypass ends delta monitoring rather than pausing it: switching bypass off again does not
    // bring it back.
    if (snapshot.bypass && filterEngine.isDeltaMonitoring())
        filterEngine.setDeltaMonitoring (false);

    filterEngine.setOversamplingEnabled (snapshot.oversampling2x);
    filterEngine.setParameters (snapshot);

    auto* left  = buffer.getWritePointer (0);
    // Null stands for mono and is carried through to the analyzer, the engine and the level
    // matcher.
    auto* right = numInputs >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    // This switch is read directly and not through the snapshot. NaN needs no fallback here, as
    // the comparison is then false and level match is off.
    const auto levelMatchOn  = rawValue (levelMatchIndex) > 0.5f;
    const auto filtersActive = snapshot.hpfEnabled || snapshot.lpfEnabled;

    scrubHostSamples (left, numSamples);
    if (right != nullptr)
        scrubHostSamples (right, numSamples);

    // The analyzer must be fed before the loop, because filtering overwrites these same buffers.
    spectrumAnalyzer.pushStereo (left, right, numSamples);

    // With a maxBlockSize of 2048, a block of 5000 samples runs as 2048, 2048 and 904.
    for (int position = 0; position < numSamples; position += maxBlockSize)
    {
        const auto chunk = juce::jmin (maxBlockSize, numSamples - position);
        auto* chunkLeft  = left + position;
        auto* chunkRight = right != nullptr ? right + position : nullptr;

        filterEngine.processStereo (chunkLeft, chunkRight, chunk);

        // The engine keeps each chunk's input (each of our chunks fits in one of its chunks); audio it left
        // untouched is its own input.
        const auto* engineDryLeft = filterEngine.getChunkInput (0);
        // The left channel decides for both. When the engine kept no input, the dry and the
        // processed pointers refer to the same memory.
        const auto* dryLeft       = engineDryLeft != nullptr ? engineDryLeft : chunkLeft;
        const auto* dryRight      = engineDryLeft != nullptr ? filterEngine.getChunkInput (1) : chunkRight;

        levelMatcher.process (chunkLeft, chunkRight, dryLeft, chunkRight != nullptr ? dryRight : nullptr, chunk,
                              levelMatchOn, filtersActive, snapshot.bypass, filterEngine.isDeltaMonitoringApplied());
    }
}

//==============================================================================
void PelmaraAudioProcessor::ProgramChangeNotifier::notify()
{
    // On the message thread the host hears of it at once, as it would without the hand-over.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A delayed notice may still be waiting from another thread's load; this one covers it, so
        // the host is not told twice.
        stopTimer();
        tell();
        return;
    }

    startTimer (quietMilliseconds); // restarts the wait when one is already running
}

void PelmaraAudioProcessor::ProgramChangeNotifier::timerCallback()
{
    // JUCE timers repeat until stopped, and one notice is wanted.
    stopTimer();
    tell();
}

void PelmaraAudioProcessor::ProgramChangeNotifier::tell()
{
    // The host may call setCurrentProgram from inside updateHostDisplay. The thread ID is set for
    // just that long, so such an echo is ignored while a program change from a different thread
    // still loads.
    tellingThread = juce::Thread::getCurrentThreadId();
    processor.updateHostDisplay (ChangeDetails().withProgramChanged (true));
    tellingThread = nullptr;
}

//==============================================================================
void PelmaraAudioProcessor::announceValuesToLv2Host()
{
    // The LV2 wrapper tells the host (through patch:Set on its next run) only of values that changed, so a host
    // would never learn a value the plug-in started with or that a preset or state left as it was. Each value
    // is announced as if it had changed; the wrapper's listener only flags it for that next run.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

//==============================================================================
PelmaraAudioProcessor::LatencyReporter::~LatencyReporter()
{
    stopTimer();
    processor.parameters.removeParameterListener (ID::phaseMode, this);
}

void PelmaraAudioProcessor::LatencyReporter::start()
{
    processor.parameters.addParameterListener (ID::phaseMode, this);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (currentIntervalMilliseconds());
}

void PelmaraAudioProcessor::LatencyReporter::setEditorReports (bool reports)
{
    editorReports = reports;
    if (isTimerRunning())
        startTimer (currentIntervalMilliseconds());
}

int PelmaraAudioProcessor::LatencyReporter::currentIntervalMilliseconds() const noexcept
{
    return editorReports ? intervalWhileEditorReportsMs : intervalMilliseconds;
}

void PelmaraAudioProcessor::LatencyReporter::report()
{
    startLinearPhaseWhenWanted();
    tellLatency();
}

void PelmaraAudioProcessor::LatencyReporter::tellLatency()
{
    // Only a change is told: the framework tells the host on every call that differs.
    processor.setLatencySamples (processor.isLinearPhase() ? processor.getLinearPhaseLatency() : 0);
}

void PelmaraAudioProcessor::LatencyReporter::parameterChanged (const juce::String&, float)
{
    // Moved on the audio thread, the mode is seen by the timer instead: nothing is allocated there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        report();
}

void PelmaraAudioProcessor::LatencyReporter::startLinearPhaseWhenWanted()
{
    // Until it is built a switch into linear phase stays faded out, the latency already told.
    if (processor.isLinearPhase())
        processor.filterEngine.startLinearPhase();
}

bool PelmaraAudioProcessor::isLinearPhase() const noexcept
{
    return rawValue (phaseModeIndex) > 0.5f;
}

int PelmaraAudioProcessor::getLinearPhaseLatency (double sampleRate) const noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : getSampleRate();
    return Tolvane::LinearPhaseSizes::forSampleRate (rate > 0.0 ? rate : 44100.0).latency();
}

//==============================================================================
juce::AudioProcessorParameter* PelmaraAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

//==============================================================================
int PelmaraAudioProcessor::getNumPrograms()
{
    return presetManager.getNumPresets();
}

int PelmaraAudioProcessor::getCurrentProgram()
{
    return presetManager.getCurrentPresetIndex();
}

void PelmaraAudioProcessor::setCurrentProgram (int index)
{
    // A VST3 wrapper answers the notice by setting its program parameter, which comes back here; when another
    // thread has meanwhile loaded a newer program, that echo would load the older one over it, on two threads.
    if (programChangeNotifier.isTellingOnThisThread())
        return;

    presetManager.loadPreset (index);
}

const juce::String PelmaraAudioProcessor::getProgramName (int index)
{
    return presetManager.getPresetName (index);
}

//==============================================================================
void PelmaraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    presetManager.saveHostStateTo (destData);
}

void PelmaraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    filterEngine.setDeltaMonitoring (false);
    presetManager.loadHostStateFrom (data, sizeInBytes);
    editHistory.clear(); // its steps were made on the settings the host has just replaced
}

bool PelmaraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Mono to mono and stereo to stereo pass; mono to stereo is refused, since the audio is
    // processed in place.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void PelmaraAudioProcessor::setOversampling2x (bool on)
{
    // Going through the parameter keeps the host informed; the engine picks the change up from the
    // next block's snapshot.
    if (auto* parameter = parameters.getParameter (ID::oversampling2x))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

bool PelmaraAudioProcessor::isOversampling2x() const
{
    return rawValue (oversamplingIndex) > 0.5f;
}

void PelmaraAudioProcessor::setDeltaMonitoring (bool on)
{
    // A request to switch on is turned down during bypass, in step with processBlock, which would
    // cancel it anyway.
    filterEngine.setDeltaMonitoring (on && rawValue (bypassIndex) <= 0.5f);
}

bool PelmaraAudioProcessor::isDeltaMonitoring() const
{
    return filterEngine.isDeltaMonitoring();
}

void PelmaraAudioProcessor::setAuditionFocus (Tolvane::AuditionFocus focus)
{
    // The atomic is stored first, so a block starting after the engine call carries the new focus
    // in its snapshot, not the old one.
    auditionFocus.store (focus, std::memory_order_relaxed);
    filterEngine.setAuditionFocus (focus);
}

Tolvane::AuditionFocus PelmaraAudioProcessor::getAuditionFocus() const
{
    return auditionFocus.load (std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelmaraAudioProcessor();
}
