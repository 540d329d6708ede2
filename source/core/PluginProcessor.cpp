#include "PluginProcessor.h"

#include "ParameterIDs.h"
#include "ui/PluginEditor.h"

#include <cmath>

namespace
{
namespace ID = Tolvane::ParameterIDs;

enum ParameterIndex
{
    hpfEnabledIndex = 0,
    hpfFreqIndex,
    hpfSlopeIndex,
    hpfCurveIndex,
    lpfEnabledIndex,
    lpfFreqIndex,
    lpfSlopeIndex,
    lpfCurveIndex,
    resonanceIndex,
    bypassIndex,
    oversamplingIndex,
    levelMatchIndex
};

constexpr int minimumChunkSize = 2048;

// Samples beyond +120 dBFS are no audio a host means to send. They are held at that level, and non-finite
// samples become silence, so that nothing a host sends can overflow the filter or level-match state.
constexpr float sampleCeiling = 1.0e6f;

bool allWithinCeiling (const float* samples, int numSamples) noexcept
{
    // Branch-free so that it vectorises: the usual block is clean and costs one compare per sample.
    int outside = 0;
    for (int i = 0; i < numSamples; ++i)
        outside |= ! (std::abs (samples[i]) <= sampleCeiling);
    return outside == 0;
}

void scrubHostSamples (float* samples, int numSamples) noexcept
{
    if (allWithinCeiling (samples, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
        if (! (std::abs (samples[i]) <= sampleCeiling))
            samples[i] = std::isfinite (samples[i]) ? std::copysign (sampleCeiling, samples[i]) : 0.0f;
}

juce::String frequencyToText (float hz, int)
{
    if (hz < 1000.0f)
        return juce::String (std::lround (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 1) + " kHz";
}

/** The decimal number at the start of a text (sign, digits, point, exponent), or 0 when there is none. The
    number is cut out before JUCE reads it: JUCE's reader also accepts "nan" and "inf", and overflows on long
    exponents. */
float readLeadingNumber (const juce::String& text)
{
    auto source = text.getCharPointer().findEndOfWhitespace();
    juce::String number;
    auto take = [&source, &number] { number += juce::String::charToString (source.getAndAdvance()); };

    if (*source == '+' || *source == '-')
        take();

    auto hasDigits = false;
    while (source.isDigit() || *source == '.')
    {
        hasDigits = hasDigits || source.isDigit();
        take();
    }

    if (! hasDigits)
        return 0.0f;

    if (*source == 'e' || *source == 'E')
    {
        const auto mantissa = number;
        take();

        if (*source == '+' || *source == '-')
            take();

        // Four exponent digits already take any float out of range; more would only overflow the reader.
        int exponentDigits = 0;
        for (; source.isDigit() && exponentDigits < 4; ++exponentDigits)
            take();

        if (exponentDigits == 0)
            number = mantissa;
    }

    return (float) juce::jlimit (-1.0e30, 1.0e30, number.getDoubleValue());
}

float textToFrequency (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

juce::String amountToText (float value, int) { return juce::String (value, 2); }

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const char* id, const char* name, float defaultHz)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (frequencyToText)
                                .withValueFromStringFunction (textToFrequency);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (20.0f, 20000.0f, 0.1f, 0.25f),
                                                        defaultHz, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> makeAmountParameter (const char* id, const char* name)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (amountToText)
                                .withValueFromStringFunction (readLeadingNumber);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.0f,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterChoice> makeSlopeParameter (const char* id, const char* name)
{
    const juce::StringArray slopes { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct",
                                     "72 dB/oct", "96 dB/oct", "Brickwall" };
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, slopes, 1);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PelmaraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeSwitchParameter (ID::hpfEnabled, "HPF Enable"),
                makeFrequencyParameter (ID::hpfFreq, "HPF Frequency", 80.0f),
                makeSlopeParameter (ID::hpfSlope, "HPF Slope"),
                makeAmountParameter (ID::hpfCurve, "HPF Curve"),
                makeSwitchParameter (ID::lpfEnabled, "LPF Enable"),
                makeFrequencyParameter (ID::lpfFreq, "LPF Frequency", 12000.0f),
                makeSlopeParameter (ID::lpfSlope, "LPF Slope"),
                makeAmountParameter (ID::lpfCurve, "LPF Curve"),
                makeAmountParameter (ID::resonance, "Resonance"),
                makeSwitchParameter (ID::bypass, "Bypass"),
                makeSwitchParameter (ID::oversampling2x, "2x Oversampling"),
                makeSwitchParameter (ID::levelMatch, "Level Match"));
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
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    };
}

PelmaraAudioProcessor::~PelmaraAudioProcessor() = default;

//==============================================================================
void PelmaraAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    maxBlockSize = juce::jmax (samplesPerBlock, minimumChunkSize);

    filterEngine.prepare (sampleRate, maxBlockSize);
    filterEngine.reset();
    levelMatcher.prepare (sampleRate, maxBlockSize);
    levelMatcher.reset();
    prepared = true;
}

void PelmaraAudioProcessor::releaseResources()
{
    filterEngine.reset();
    levelMatcher.reset();
    prepared = false;
}

Tolvane::FilterParams PelmaraAudioProcessor::takeParameterSnapshot() noexcept
{
    // A host can write NaN into a parameter; the audio then keeps the value that parameter had last.
    auto valueAt = [this] (int index)
    {
        const auto value = rawValue (index);

        if (std::isfinite (value))
            lastFiniteValues[(size_t) index] = value;

        return lastFiniteValues[(size_t) index];
    };
    auto isOn    = [&valueAt] (int index) { return valueAt (index) > 0.5f; };
    auto slopeAt = [&valueAt] (int index)
    { return static_cast<Tolvane::FilterSlope> ((int) (valueAt (index) + 0.5f)); };

    Tolvane::FilterParams snapshot;
    snapshot.hpfEnabled     = isOn (hpfEnabledIndex);
    snapshot.hpfFreq        = valueAt (hpfFreqIndex);
    snapshot.hpfSlope       = slopeAt (hpfSlopeIndex);
    snapshot.hpfCurve       = valueAt (hpfCurveIndex);
    snapshot.lpfEnabled     = isOn (lpfEnabledIndex);
    snapshot.lpfFreq        = valueAt (lpfFreqIndex);
    snapshot.lpfSlope       = slopeAt (lpfSlopeIndex);
    snapshot.lpfCurve       = valueAt (lpfCurveIndex);
    snapshot.resonance      = valueAt (resonanceIndex);
    snapshot.bypass         = isOn (bypassIndex);
    snapshot.oversampling2x = isOn (oversamplingIndex);
    snapshot.auditionFocus  = auditionFocus.load (std::memory_order_relaxed);
    return snapshot;
}

void PelmaraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numInputs  = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Unprepared (or released) there is nowhere to keep the dry signal: pass the audio untouched.
    if (numSamples == 0 || numInputs == 0 || ! prepared)
        return;

    const auto snapshot = takeParameterSnapshot();

    if (snapshot.bypass && filterEngine.isDeltaMonitoring())
        filterEngine.setDeltaMonitoring (false);

    filterEngine.setOversamplingEnabled (snapshot.oversampling2x);
    filterEngine.setParameters (snapshot);

    auto* left  = buffer.getWritePointer (0);
    auto* right = numInputs >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    const auto levelMatchOn  = rawValue (levelMatchIndex) > 0.5f;
    const auto filtersActive = snapshot.hpfEnabled || snapshot.lpfEnabled;

    scrubHostSamples (left, numSamples);
    if (right != nullptr)
        scrubHostSamples (right, numSamples);

    spectrumAnalyzer.pushStereo (left, right, numSamples);

    for (int position = 0; position < numSamples; position += maxBlockSize)
    {
        const auto chunk = juce::jmin (maxBlockSize, numSamples - position);
        auto* chunkLeft  = left + position;
        auto* chunkRight = right != nullptr ? right + position : nullptr;

        filterEngine.processStereo (chunkLeft, chunkRight, chunk);

        // The engine keeps each chunk's input (each of our chunks fits in one of its chunks); audio it left
        // untouched is its own input.
        const auto* engineDryLeft = filterEngine.getChunkInput (0);
        const auto* dryLeft       = engineDryLeft != nullptr ? engineDryLeft : chunkLeft;
        const auto* dryRight      = engineDryLeft != nullptr ? filterEngine.getChunkInput (1) : chunkRight;

        levelMatcher.process (chunkLeft, chunkRight, dryLeft, chunkRight != nullptr ? dryRight : nullptr, chunk,
                              levelMatchOn, filtersActive, snapshot.bypass, filterEngine.isDeltaMonitoringApplied());
    }
}

//==============================================================================
juce::AudioProcessorParameter* PelmaraAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* PelmaraAudioProcessor::createEditor()
{
    return new PelmaraAudioProcessorEditor (*this);
}

//==============================================================================
int PelmaraAudioProcessor::getNumPrograms() { return presetManager.getNumPresets(); }

int PelmaraAudioProcessor::getCurrentProgram() { return presetManager.getCurrentPresetIndex(); }

void PelmaraAudioProcessor::setCurrentProgram (int index) { presetManager.loadPreset (index); }

const juce::String PelmaraAudioProcessor::getProgramName (int index) { return presetManager.getPresetName (index); }

//==============================================================================
void PelmaraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    presetManager.saveCurrentStateTo (destData);
}

void PelmaraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    filterEngine.setDeltaMonitoring (false);
    presetManager.loadStateFrom (data, sizeInBytes);
}

bool PelmaraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void PelmaraAudioProcessor::setOversampling2x (bool on)
{
    if (auto* parameter = parameters.getParameter (ID::oversampling2x))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

bool PelmaraAudioProcessor::isOversampling2x() const { return rawValue (oversamplingIndex) > 0.5f; }

void PelmaraAudioProcessor::setDeltaMonitoring (bool on)
{
    filterEngine.setDeltaMonitoring (on && rawValue (bypassIndex) <= 0.5f);
}

bool PelmaraAudioProcessor::isDeltaMonitoring() const { return filterEngine.isDeltaMonitoring(); }

void PelmaraAudioProcessor::setAuditionFocus (Tolvane::AuditionFocus focus)
{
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
