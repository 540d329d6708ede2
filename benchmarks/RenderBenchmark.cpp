// pelmara-render's speed: seconds of audio rendered per second of wall time, for stereo 48 kHz 24-bit WAV
// files through both filters at 48 dB/oct into 24-bit WAV, decode and encode included, with one job and with
// 2, 4, 8 … jobs up to the cores this process may use. Each job gets two files, so that every worker stays
// busy to the end. Prints a table; the files live in a temporary folder that is removed afterwards. Beside the
// wall-time figures, "x per CPU s" divides the audio by the CPU time all threads used: on a machine that
// other work keeps busy, it shows what the renderer costs when the wall time no longer does.
//   RenderBenchmark [SECONDS_PER_FILE] [MAX_JOBS]
#include "render/BatchRenderer.h"
#include "render/RenderTool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <sys/resource.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int filesPerJob   = 2;

void writeNoiseFile (const juce::File& file, double seconds, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.5f);

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

struct Timing
{
    double wall = 0.0, cpu = 0.0;
};

/** Wall and CPU seconds for one run of the tool over the inputs with the given number of jobs. */
Timing timeRun (const juce::StringArray& inputs, int jobs, const juce::File& outputs)
{
    outputs.deleteRecursively();
    juce::StringArray arguments { "--set",  "hpf_enabled=on",      "--set", "hpf_slope=48 dB/oct",
                                  "--set",  "hpf_freq=80 Hz",      "--set", "lpf_enabled=on",
                                  "--set",  "lpf_slope=48 dB/oct", "--set", "lpf_freq=8k",
                                  "--jobs", juce::String (jobs),   "-d",    outputs.getFullPathName() };
    arguments.addArray (inputs);

    std::ostringstream out, err;
    const std::atomic<bool> noInterrupt { false };
    const auto cpuStart = cpuSeconds();
    const auto start    = std::chrono::steady_clock::now();
    const auto status   = Tolvane::Render::runRenderTool (arguments, out, err, false, noInterrupt);
    Timing timing;
    timing.wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    timing.cpu  = cpuSeconds() - cpuStart;

    if (status != Tolvane::Render::ExitStatus::success)
        std::fprintf (stderr, "render failed:\n%s\n", err.str().c_str());

    return timing;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto secondsPerFile = argc > 1 ? juce::jmax (1.0, juce::String (argv[1]).getDoubleValue()) : 30.0;
    const auto cores          = Tolvane::Render::getNumAvailableCores();
    const auto maxJobs        = argc > 2 ? juce::jlimit (1, cores, juce::String (argv[2]).getIntValue()) : cores;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelmara-render-benchmark", {}, false);
    folder.createDirectory();

    juce::Array<int> jobCounts;
    for (int jobs = 1; jobs < maxJobs; jobs *= 2)
        jobCounts.add (jobs);
    jobCounts.add (maxJobs);

    juce::StringArray allInputs;
    for (int i = 0; i < maxJobs * filesPerJob; ++i)
    {
        const auto file = folder.getChildFile ("in" + juce::String (i) + ".wav");
        writeNoiseFile (file, secondsPerFile, i);
        allInputs.add (file.getFullPathName());
    }

    std::printf (
        "pelmara-render, stereo 48 kHz 24-bit WAV in and out, both filters 48 dB/oct, %.0f s per file, %d cores\n",
        secondsPerFile, cores);
    std::printf ("%5s %6s %9s %8s %13s %11s %9s %13s\n", "jobs", "files", "audio s", "wall s", "x real time",
                 "x per job", "scaling", "x per CPU s");

    timeRun ({ allInputs[0] }, 1, folder.getChildFile ("warm-up"));
    double singleJobSpeed = 0.0;

    for (const auto jobs : jobCounts)
    {
        juce::StringArray inputs;
        for (int i = 0; i < jobs * filesPerJob; ++i)
            inputs.add (allInputs[i]);

        // The best of three runs: other work on the machine only ever slows a run down.
        Timing best { 1.0e9, 1.0e9 };
        for (int run = 0; run < 3; ++run)
        {
            const auto timing = timeRun (inputs, jobs, folder.getChildFile ("out"));
            best.wall         = std::min (best.wall, timing.wall);
            best.cpu          = std::min (best.cpu, timing.cpu);
        }

        const auto audioSeconds = secondsPerFile * inputs.size();
        const auto speed        = audioSeconds / best.wall;
        if (jobs == 1)
            singleJobSpeed = speed;

        std::printf ("%5d %6d %9.0f %8.3f %12.0fx %10.0fx %8.2fx %12.0fx\n", jobs, inputs.size(), audioSeconds,
                     best.wall, speed, speed / jobs, speed / singleJobSpeed, audioSeconds / best.cpu);
    }

    folder.deleteRecursively();
    return 0;
}
