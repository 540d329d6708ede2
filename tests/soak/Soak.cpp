// The soak: a long session under random host automation. Every block every parameter is written, the
// block size is random (1 to 8192 samples), and now and then the host re-prepares at another rate and maximum
// block size. Each block runs with the real-time sanitizer watching (any allocation, lock or system call
// stops the run); the output must stay finite and bounded for bounded input, and the parameters the host
// reads back must be the values it wrote last.
//
//   PelmaraSoak [blocks] [seed]

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
namespace ID = Tolvane::ParameterIDs;

// Input stays within ±1. The bound catches a chain that runs away (which goes non-finite within a block or two)
// rather than a loud one: the saturated path stays within ±1 and level match adds at most +12 dB, but the
// removed band that delta monitoring plays is not saturated, and when random jumps move a cascade's cutoff by
// decades within a few sub-blocks it rings, decaying, up to about +43 dBFS (150) in a million blocks.
constexpr float outputBound = 1.0e5f; // +100 dBFS

float toDbfs (float magnitude)
{
    return 20.0f * std::log10 (juce::jmax (magnitude, 1.0e-30f));
}

constexpr int maxHostBlock     = 8192;
constexpr int blocksPerPrepare = 400;
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int preparedSizes[]  = { 32, 64, 128, 256, 441, 512, 1024, 2048, 4096, 8192 };

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"

void processInRealtimeScope (PelmaraAudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    [[clang::nonblocking]]
{
    processor.processBlock (block, midi);
}

#pragma clang diagnostic pop

class Soak
{
public:
    explicit Soak (juce::int64 seed) : random (seed) { buffer.setSize (2, maxHostBlock); }

    /** Runs the session; returns false at the first broken property, after printing it. */
    bool run (long numBlocks)
    {
        for (long block = 0; block < numBlocks; ++block)
        {
            if (block % blocksPerPrepare == 0)
                prepareAgain();

            automateEveryParameter();

            if (! processOneBlock (block) || ! readBackMatches (block))
                return false;

            if (block % 1000 == 999 && ! savedStateMatches (block))
                return false;
        }

        std::printf ("Soaked %ld blocks, %lld samples, %d preparations\n", numBlocks, (long long) samplesProcessed,
                     preparations);
        std::printf ("Soak passed: %ld blocks, peak output %+.1f dBFS, bound %+.0f dBFS\n", numBlocks,
                     (double) toDbfs (peakOutput), (double) toDbfs (outputBound));
        return true;
    }

private:
    void prepareAgain()
    {
        const auto rate = sampleRates[(size_t) random.nextInt ((int) std::size (sampleRates))];
        const auto size = preparedSizes[(size_t) random.nextInt ((int) std::size (preparedSizes))];
        processor.releaseResources();
        processor.prepareToPlay (rate, size);
        ++preparations;
    }

    void automateEveryParameter()
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter     = parameters[i];
            const auto isSwitch = parameter->isBoolean();
            auto value          = parameter->getValue();

            if (isSwitch)
                value = random.nextInt (40) == 0 ? 1.0f - value : value;
            else if (random.nextInt (8) == 0)
                value = random.nextFloat();
            else
                value = juce::jlimit (0.0f, 1.0f, value + 0.02f * (random.nextFloat() - 0.5f));

            parameter->setValueNotifyingHost (value);
            expected[(size_t) i] = parameter->getValue();
        }

        if (random.nextInt (50) == 0)
            processor.setDeltaMonitoring (random.nextBool());

        if (random.nextInt (50) == 0)
            processor.setAuditionFocus (random.nextBool() ? Tolvane::AuditionFocus::LowPass
                                                          : Tolvane::AuditionFocus::HighPass);
    }

    /** Noise, a sine, full-scale square, silence or a tiny (denormal-range) signal, all within ±1. */
    void fillInput (int numSamples)
    {
        if (random.nextInt (6) == 0)
            signalKind = random.nextInt (5);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i, ++phase)
            {
                switch (signalKind)
                {
                    case 0: samples[i] = 2.0f * random.nextFloat() - 1.0f; break;
                    case 1: samples[i] = std::sin (0.0031f * (float) (phase % 2026)); break;
                    case 2: samples[i] = (phase / 173) % 2 == 0 ? 1.0f : -1.0f; break;
                    case 3: samples[i] = 0.0f; break;
                    default: samples[i] = 1.0e-39f * (random.nextFloat() - 0.5f); break;
                }
            }
        }
    }

    /** Mostly small blocks, with every size up to 8192 possible (uniform in the logarithm). */
    int nextBlockSize()
    {
        return juce::jlimit (1, maxHostBlock, (int) std::exp (random.nextFloat() * std::log ((float) maxHostBlock)));
    }

    bool processOneBlock (long blockIndex)
    {
        const auto numSamples = nextBlockSize();
        fillInput (numSamples);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        processInRealtimeScope (processor, block, midi);
        samplesProcessed += numSamples;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto sample = block.getSample (channel, i);

                if (! std::isfinite (sample) || std::abs (sample) > outputBound)
                {
                    std::printf ("Block %ld: output %g at sample %d of channel %d\n", blockIndex, (double) sample, i,
                                 channel);
                    printSession (numSamples);
                    std::printf ("Soak failed: block %ld, output %+.1f dBFS, bound %+.0f dBFS\n", blockIndex,
                                 (double) toDbfs (std::abs (sample)), (double) toDbfs (outputBound));
                    return false;
                }

                peakOutput = juce::jmax (peakOutput, std::abs (sample));
            }
        }

        return true;
    }

    /** What the session was doing, to reproduce a failure. */
    void printSession (int numSamples)
    {
        std::printf ("  %.0f Hz, %d-sample block, delta %s, focus %d, input kind %d\n", processor.getSampleRate(),
                     numSamples, processor.isDeltaMonitoring() ? "on" : "off", (int) processor.getAuditionFocus(),
                     signalKind);

        for (auto* parameter : processor.getParameters())
            std::printf ("  %s = %s\n", parameter->getName (32).toRawUTF8(),
                         parameter->getText (parameter->getValue(), 32).toRawUTF8());
    }

    bool readBackMatches (long blockIndex)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            if (parameters[i]->getValue() != expected[(size_t) i])
            {
                std::printf ("Block %ld: %s reads back %g, last written %g\n", blockIndex, ID::all[i],
                             (double) parameters[i]->getValue(), (double) expected[(size_t) i]);
                return false;
            }
        }

        return true;
    }

    /** The state the host saves holds the same values as the parameters. */
    bool savedStateMatches (long blockIndex)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto& tree     = processor.getParameterTree();

        for (const auto* id : ID::all)
        {
            const auto* element = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
            const auto saved    = element != nullptr ? (float) element->getDoubleAttribute ("value") : -1.0f;
            const auto live     = tree.getRawParameterValue (id)->load();

            if (std::abs (saved - live) > 1.0e-4f * juce::jmax (1.0f, std::abs (live)))
            {
                std::printf ("Block %ld: the saved state holds %s = %g, the parameter %g\n", blockIndex, id,
                             (double) saved, (double) live);
                return false;
            }
        }

        return true;
    }

    PelmaraAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random;
    std::array<float, ID::numParameters> expected {};
    int signalKind               = 0;
    long phase                   = 0;
    juce::int64 samplesProcessed = 0;
    int preparations             = 0;
    float peakOutput             = 0.0f;
};
} // namespace

int main (int argc, char** argv)
{
    const auto numBlocks = argc > 1 ? std::atol (argv[1]) : 20000L;
    const auto seed      = argc > 2 ? std::atoll (argv[2]) : 1LL;

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto soak = std::make_unique<Soak> ((juce::int64) seed);
    return soak->run (numBlocks) ? EXIT_SUCCESS : EXIT_FAILURE;
}
