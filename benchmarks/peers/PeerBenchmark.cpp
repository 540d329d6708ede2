// Runs PELMARA's LV2 and Debian's LV2 filters from three other makers, in one process, on the same noise at
// 48 kHz in 512-sample blocks, each set as close as it allows to a high-pass at 80 Hz plus a low-pass at
// 12 kHz with 48 dB/oct (and the steepest slopes), and prints each one's cost as a ratio to PELMARA's.
//
// An argument names the vector target PELMARA's kernels are restricted to ("AVX2", "SSE4", ...); the plug-in
// shares this process's Highway library, so the restriction reaches it. Without one it runs on the best.
#include "../DependencyBound.h"
#include "../HostSteal.h"
#include "LilvHost.h"

#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Tolvane::HostTesting;

constexpr double sampleRate = 48000.0;
constexpr int blockSize     = 512;
constexpr int blocksPerRun  = 940; // about 10 s of audio
// An odd count, so the median is a round that was really measured: index 7 / 2 = 3 of the sorted
// times.
constexpr int rounds        = 7;

const std::string pelmaraUri = PELMARA_LV2_URI;

//==============================================================================
/** One plug-in in a chain, with the control-port values and patch:Set properties it is given. */
struct Stage
{
    std::string uri;
    // Keyed by port symbol. A symbol the plug-in lacks becomes the chain's problem, while
    // properties get no such check.
    std::vector<std::pair<std::string, float>> controls;
    std::vector<std::pair<std::string, float>> properties;
};

/** One contender: a name, the settings it could take, the plug-ins it runs in series, and which of the
    PELMARA rows has its slope. */
struct Contender
{
    std::string name;
    std::string settings;
    std::vector<Stage> chain;
    // An index into the list that contenders() returns, so moving or inserting a PELMARA row means
    // renumbering these. For example, 3 compares a peer with the 96 dB/oct row.
    size_t equalSlopeRow = 0;
};

/** The contender whose high-pass cutoff is set anew before every block, as a dragged cutoff is. */
const std::string draggedContender = "PELMARA linear, dragged";

Stage pelmaraStage (int slopeIndex, std::vector<std::pair<std::string, float>> extraSettings = {})
{
    const auto property = [] (const std::string& id) { return pelmaraUri + ":" + id; };
    Stage stage { pelmaraUri,
                  {},
                  { { property ("hpf_enabled"), 1.0f },
                    { property ("hpf_freq"), 80.0f },
                    { property ("hpf_slope"), (float) slopeIndex },
                    { property ("lpf_enabled"), 1.0f },
                    { property ("lpf_freq"), 12000.0f },
                    { property ("lpf_slope"), (float) slopeIndex } } };

    for (const auto& [id, value] : extraSettings)
        stage.properties.emplace_back (property (id), value);

    return stage;
}

/** LSP's parametric equaliser: band 0 a hi-pass at 80 Hz, band 1 a lo-pass at 12 kHz, in one of its modes
    (0 IIR, 1 FIR, 2 FFT), with a filter type (2 BWC, 4 LRX) and a slope (3: x4). */
Stage lspStage (float mode, float filterType, float slope)
{
    return { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
             { { "mode", mode },
               { "ft_0", 2.0f },
               { "fm_0", filterType },
               { "s_0", slope },
               { "f_0", 80.0f },
               { "ft_1", 4.0f },
               { "fm_1", filterType },
               { "s_1", slope },
               { "f_1", 12000.0f } },
             {} };
}

std::vector<Contender> contenders()
{
    const std::string calf = "http://calf.sourceforge.net/plugins/Filter";
    const auto linearPhase = std::pair<std::string, float> ("phase_mode", 1.0f);

    return {
        { "PELMARA", "HPF 80 Hz + LPF 12 kHz, 48 dB/oct", { pelmaraStage (3) }, 0 },
        { "PELMARA", "HPF 80 Hz + LPF 12 kHz, 36 dB/oct", { pelmaraStage (2) }, 1 },
        { "PELMARA", "HPF 80 Hz + LPF 12 kHz, 12 dB/oct", { pelmaraStage (0) }, 2 },
        { "PELMARA", "HPF 80 Hz + LPF 12 kHz, 96 dB/oct", { pelmaraStage (5) }, 3 },
        { "PELMARA", "HPF 80 Hz + LPF 12 kHz, Brickwall", { pelmaraStage (6) }, 4 },
        { "PELMARA oversampled",
          "as at 48 dB/oct, saturation 2x oversampled (\"vs same dB\": against plain)",
          { pelmaraStage (3, { { "oversampling_2x", 1.0f } }) },
          0 },
        { "PELMARA on the side",
          "as at 48 dB/oct, high-pass on the side (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 2.0f } }) },
          0 },
        { "PELMARA both on the mid",
          "as at 48 dB/oct, both filters on the mid (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 1.0f }, { "lpf_placement", 1.0f } }) },
          0 },
        { "PELMARA linear phase",
          "as at 48 dB/oct, \"Linear Phase\" (\"vs same dB\": against zero latency)",
          { pelmaraStage (3, { linearPhase }) },
          0 },
        { "PELMARA linear phase",
          "as at Brickwall, \"Linear Phase\" (\"vs same dB\": against zero latency)",
          { pelmaraStage (6, { linearPhase }) },
          4 },
        { "PELMARA linear, dragged",
          "as at 48 dB/oct linear, the HP cutoff moved every block (\"vs same dB\": against it still)",
          { pelmaraStage (3, { linearPhase }) },
          8 },
        { "PELMARA on the left",
          "as at 48 dB/oct, high-pass on the left (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 3.0f } }) },
          0 },
        { "PELMARA side, then mid",
          "as at 48 dB/oct, high-pass on the side, low-pass on the mid (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 2.0f }, { "lpf_placement", 1.0f } }) },
          0 },
        { "PELMARA left, then right",
          "as at 48 dB/oct, high-pass on the left, low-pass on the right (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 3.0f }, { "lpf_placement", 4.0f } }) },
          0 },
        { "PELMARA side, then left",
          "as at 48 dB/oct, high-pass on the side, low-pass on the left (\"vs same dB\": against stereo)",
          { pelmaraStage (3, { { "hpf_placement", 2.0f }, { "lpf_placement", 3.0f } }) },
          0 },
        { "lsp para_equalizer_x16_stereo",
          "band 0 hi-pass 80 Hz, band 1 lo-pass 12 kHz, BWC (BT) x4 = 48 dB/oct, IIR",
          { { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
              { { "mode", 0.0f },
                { "ft_0", 2.0f },
                { "fm_0", 2.0f },
                { "s_0", 3.0f },
                { "f_0", 80.0f },
                { "ft_1", 4.0f },
                { "fm_1", 2.0f },
                { "s_1", 3.0f },
                { "f_1", 12000.0f } },
              {} } },
          0 },
        { "lsp para_equalizer_x16_stereo",
          "band 0 hi-pass 80 Hz, band 1 lo-pass 12 kHz, BWC (BT) x1 = 12 dB/oct, IIR",
          { { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
              { { "mode", 0.0f },
                { "ft_0", 2.0f },
                { "fm_0", 2.0f },
                { "s_0", 0.0f },
                { "f_0", 80.0f },
                { "ft_1", 4.0f },
                { "fm_1", 2.0f },
                { "s_1", 0.0f },
                { "f_1", 12000.0f } },
              {} } },
          2 },
        { "lsp para_equalizer_x16_stereo",
          "its steepest filter: LRX (BT) x4, hi-pass 80 Hz, lo-pass 12 kHz, IIR (compared with PELMARA at 96)",
          { { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
              { { "mode", 0.0f },
                { "ft_0", 2.0f },
                { "fm_0", 4.0f },
                { "s_0", 3.0f },
                { "f_0", 80.0f },
                { "ft_1", 4.0f },
                { "fm_1", 4.0f },
                { "s_1", 3.0f },
                { "f_1", 12000.0f } },
              {} } },
          3 },
        { "lsp para_equalizer_x16_stereo",
          "as its 48 dB/oct row, FIR mode (\"vs same dB\": against PELMARA linear at 48)",
          { lspStage (1.0f, 2.0f, 3.0f) },
          8 },
        { "lsp para_equalizer_x16_stereo",
          "as its 48 dB/oct row, FFT mode (\"vs same dB\": against PELMARA linear at 48)",
          { lspStage (2.0f, 2.0f, 3.0f) },
          8 },
        { "lsp para_equalizer_x16_stereo",
          "its steepest, LRX (BT) x4, FIR mode (\"vs same dB\": against PELMARA linear at Brickwall)",
          { lspStage (1.0f, 4.0f, 3.0f) },
          9 },
        { "lsp para_equalizer_x16_stereo",
          "its steepest, LRX (BT) x4, FFT mode (\"vs same dB\": against PELMARA linear at Brickwall)",
          { lspStage (2.0f, 4.0f, 3.0f) },
          9 },
        { "x42 fil4 stereo",
          "HP 80 Hz + LP 12 kHz, Q 0.7 (flat); its fixed slope, other sections off",
          { { "http://gareus.org/oss/lv2/fil4#stereo",
              { { "enable", 1.0f },
                { "HighPass", 1.0f },
                { "HPfreq", 80.0f },
                { "HPQ", 0.7f },
                { "LowPass", 1.0f },
                { "LPfreq", 12000.0f },
                { "LPQ", 0.7f },
                { "LSsec", 0.0f },
                { "sec1", 0.0f },
                { "sec2", 0.0f },
                { "sec3", 0.0f },
                { "sec4", 0.0f },
                { "HSsec", 0.0f } },
              {} } },
          2 },
        { "calf Filter x2",
          "two in series: 36 dB/oct HP 80 Hz, 36 dB/oct LP 12 kHz (its steepest; one filter each)",
          { { calf, { { "mode", 5.0f }, { "freq", 80.0f }, { "res", 0.707f } }, {} },
            { calf, { { "mode", 2.0f }, { "freq", 12000.0f }, { "res", 0.707f } }, {} } },
          1 },
    };
}

//==============================================================================
/** A contender's plug-ins, instantiated and set, run in series on stereo blocks. */
class Chain
{
public:
    Chain (LilvHost& host, const Contender& contender)
        : draggedProperty (contender.name == draggedContender ? pelmaraUri + ":hpf_freq" : std::string())
    {
        for (const auto& stage : contender.chain)
        {
            const auto* plugin = host.findPlugin (stage.uri);
            if (plugin == nullptr)
            {
                problem = stage.uri + " is not installed";
                return;
            }

            if (const auto missing = host.getMissingFeatures (plugin); ! missing.empty())
            {
                problem = stage.uri + " requires " + missing.front();
                return;
            }

            auto& instance = instances.emplace_back (std::make_unique<LilvPluginInstance> (host, plugin));
            if (! instance->isValid() || instance->getNumAudioInputs() < 2 || instance->getNumAudioOutputs() < 2)
            {
                problem = stage.uri + " did not instantiate as a stereo effect";
                return;
            }

            for (const auto& [symbol, value] : stage.controls)
                if (! instance->setControl (symbol, value))
                    problem = stage.uri + " has no control " + symbol;

            for (const auto& [property, value] : stage.properties)
                instance->setProperty (property, value);
        }
    }

    const std::string& getProblem() const noexcept { return problem; }

    /** Runs one block through every stage; the output is the last stage's. */
    void process (const float* left, const float* right)
    {
        // A sweep over 60 ... 100 Hz and back, a step each block, as a slow drag of the cutoff gives.
        if (! draggedProperty.empty() && ! instances.empty())
            instances.front()->setProperty (draggedProperty, 80.0f + 20.0f * (float) std::sin (0.05 * (double) ++drags));

        for (auto& instance : instances)
        {
            std::copy_n (left, blockSize, instance->getAudioInput (0));
            std::copy_n (right, blockSize, instance->getAudioInput (1));
            instance->run (blockSize);
            left  = instance->getAudioOutput (0);
            right = instance->getAudioOutput (1);
        }

        outputLeft  = left;
        outputRight = right;
    }

    // Null until process() has run once; any channel other than 0 gives the right one.
    const float* getOutput (int channel) const noexcept { return channel == 0 ? outputLeft : outputRight; }

private:
    std::vector<std::unique_ptr<LilvPluginInstance>> instances;
    const float* outputLeft  = nullptr;
    const float* outputRight = nullptr;
    std::string problem;
    std::string draggedProperty;
    long drags = 0;
};

//==============================================================================
std::vector<float> makeNoise (int numSamples, uint32_t seed)
{
    // The same seed gives the same noise, so all contenders and all runs of the program hear
    // identical input. The seed must not be zero, or the generator stays at zero.
    std::vector<float> noise ((size_t) numSamples);
    for (auto& sample : noise)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. The quotient lies in 0
        // to just under 1, so samples run from -0.25 to just under 0.25.
        sample = 0.5f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
    }
    return noise;
}

/** Seconds of processing for one run of blocksPerRun blocks of the noise; adds the process's processor time,
    every thread's (a plug-in's own background threads too), to allThreadsSeconds. */
double timeOneRun (Chain& chain, const std::vector<float>& left, const std::vector<float>& right,
                   double* allThreadsSeconds = nullptr)
{
    const auto numBlocks = (int) left.size() / blockSize;
    const auto cpuStart  = std::clock();
    const auto start     = std::chrono::steady_clock::now();

    for (int block = 0; block < blocksPerRun; ++block)
    {
        const auto offset = (size_t) ((block % numBlocks) * blockSize);
        chain.process (left.data() + offset, right.data() + offset);
    }

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (allThreadsSeconds != nullptr)
        *allThreadsSeconds += (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return elapsed;
}

/** Gain in dB of a sine through the chain after it has settled: shows which settings took effect. */
double sineGainDb (Chain& chain, double frequency)
{
    std::vector<float> sine ((size_t) blockSize);
    double phase = 0.0, inputEnergy = 0.0, outputEnergy = 0.0;

    // Long enough to settle past a linear-phase latency of well over a second.
    for (int block = 0; block < 400; ++block)
    {
        for (auto& sample : sine)
        {
            sample = 0.1f * (float) std::sin (phase);
            phase += 2.0 * M_PI * frequency / sampleRate;
        }

        chain.process (sine.data(), sine.data());

        if (block >= 250)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto input  = (double) sine[(size_t) i];
                const auto output = (double) chain.getOutput (0)[i];
                inputEnergy += input * input;
                outputEnergy += output * output;
            }
    }

    return 10.0 * std::log10 (outputEnergy / inputEnergy);
}
} // namespace

int main (int argc, char** argv)
{
    std::string targetName = "best";
    if (argc > 1)
    {
        targetName          = argv[1];
        std::int64_t chosen = 0;
        for (const auto target : hwy::SupportedAndGeneratedTargets())
            if (targetName == hwy::TargetName (target))
                chosen = target;

        if (chosen == 0)
        {
            std::fprintf (stderr, "%s is not a target this processor runs\n", argv[1]);
            return 1;
        }

        hwy::SetSupportedTargetsForTest (chosen);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    }

    LilvHost host (sampleRate, blockSize);
    host.loadBundle (PELMARA_LV2_BUNDLE);
    host.loadInstalled();

    const auto noiseLeft  = makeNoise (blockSize * 200, 0x9e3779b9u);
    const auto noiseRight = makeNoise (blockSize * 200, 0x7f4a7c15u);
    const auto list       = contenders();

    std::vector<std::unique_ptr<Chain>> chains;
    for (const auto& contender : list)
    {
        chains.push_back (std::make_unique<Chain> (host, contender));
        if (chains.back()->getProblem().empty())
            timeOneRun (*chains.back(), noiseLeft, noiseRight); // warm caches and settle parameter ramps
    }

    // PELMARA builds its linear-phase convolution on a thread of its own once the mode reaches it (planning the
    // transform takes most of a second the first time), and switches over at the next block after that: given
    // the time and warmed again, every contender runs what it was set to from the first round.
    std::this_thread::sleep_for (std::chrono::seconds (3));
    for (auto& chain : chains)
        if (chain->getProblem().empty())
            timeOneRun (*chain, noiseLeft, noiseRight);

    // Rounds alternate between the contenders so that a slow spell of the machine hits all of them.
    const Tolvane::Benchmarks::HostSteal steal;
    std::vector<std::vector<double>> seconds (list.size());
    std::vector<double> allThreadsSeconds (list.size(), 0.0);
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < list.size(); ++i)
            if (chains[i]->getProblem().empty())
                seconds[i].push_back (timeOneRun (*chains[i], noiseLeft, noiseRight, &allThreadsSeconds[i]));
    const auto stealPercent = steal.percentSoFar();

    const auto medianOf = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    const auto audioSeconds  = blocksPerRun * blockSize / sampleRate;
    const auto referenceCost = medianOf (seconds[0]);

    std::printf ("Peer benchmark: %d rounds of %.1f s of stereo noise, %.0f Hz, %d-sample blocks (median round); "
                 "PELMARA's vector target: %s\n",
                 rounds, audioSeconds, sampleRate, blockSize, targetName.c_str());
    Tolvane::Benchmarks::DependencyBound::measure().print();
    std::printf ("Host steal during the rounds: %.2f %% of this machine's processor time (a busy host slows every "
                 "contender)\n",
                 stealPercent);
    std::printf ("\n");
    std::printf ("%-31s %9s %8s %7s %9s %10s %9s %9s  %s\n", "plug-in", "us/block", "ns/frame", "% CPU", "vs 48 dB",
                 "vs same dB", "20 Hz dB", "all thr %", "settings");

    for (size_t i = 0; i < list.size(); ++i)
    {
        if (! chains[i]->getProblem().empty())
        {
            std::printf ("%-31s %s\n", list[i].name.c_str(), chains[i]->getProblem().c_str());
            continue;
        }

        const auto cost              = medianOf (seconds[i]);
        const auto passDb            = sineGainDb (*chains[i], 1000.0);
        const auto stopDb            = sineGainDb (*chains[i], 20.0) - passDb;
        const auto sameSlopeCost     = medianOf (seconds[list[i].equalSlopeRow]);
        const auto allThreadsPercent = 100.0 * allThreadsSeconds[i] / (rounds * audioSeconds);
        std::printf ("%-31s %9.2f %8.2f %7.3f %9.2f %10.2f %9.1f %9.3f  %s\n", list[i].name.c_str(),
                     1.0e6 * cost / blocksPerRun, 1.0e9 * cost / (blocksPerRun * blockSize), 100.0 * cost / audioSeconds,
                     cost / referenceCost, cost / sameSlopeCost, stopDb, allThreadsPercent, list[i].settings.c_str());
    }

    std::printf (
        "\n\"vs 48 dB\": cost as a ratio to PELMARA at 48 dB/oct; \"vs same dB\": to PELMARA at the slope the\n"
        "plug-in took. \"20 Hz dB\": a 20 Hz sine's level against a 1 kHz sine's, two octaves below the\n"
        "high-pass (about -24 dB at 12 dB/oct, -72 at 36, -96 at 48): the slope each one really ran.\n"
        "\"all thr %%\": the process's processor time over the rounds, every thread's, against the audio's length:\n"
        "with the plug-in's own background work (PELMARA's kernel designs while dragged) beside the audio thread's.\n");
    return 0;
}
