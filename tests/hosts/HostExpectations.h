#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Tolvane::HostTesting
{
//==============================================================================
/** The bundle the tests load: the one the build made, or the one an environment variable names (the same
    bundle unpacked from the package, say). */
inline std::string bundleFromEnvironment (const char* variable, const char* built)
{
    const auto* named = std::getenv (variable);
    return named != nullptr && *named != '\0' ? named : built;
}

//==============================================================================
/** What any host should see of one parameter. */
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultValue; // plain value: Hz, slope index, 0 ... 1 or a switch
    const char* defaultText;
    float minimum;
    float maximum;
};

inline constexpr std::array<ExpectedParameter, 16> expectedParameters { {
    { "hpf_enabled", "HPF Enable", 0.0f, "Off", 0.0f, 1.0f },
    { "hpf_freq", "HPF Frequency", 80.0f, "80 Hz", 20.0f, 20000.0f },
    { "hpf_slope", "HPF Slope", 1.0f, "24 dB/oct", 0.0f, 6.0f },
    { "hpf_curve", "HPF Curve", 0.0f, "0.00", 0.0f, 1.0f },
    { "lpf_enabled", "LPF Enable", 0.0f, "Off", 0.0f, 1.0f },
    { "lpf_freq", "LPF Frequency", 12000.0f, "12.0 kHz", 20.0f, 20000.0f },
    { "lpf_slope", "LPF Slope", 1.0f, "24 dB/oct", 0.0f, 6.0f },
    { "lpf_curve", "LPF Curve", 0.0f, "0.00", 0.0f, 1.0f },
    { "resonance", "Resonance", 0.0f, "0.00", 0.0f, 1.0f },
    { "bypass", "Bypass", 0.0f, "Off", 0.0f, 1.0f },
    { "oversampling_2x", "2x Oversampling", 0.0f, "Off", 0.0f, 1.0f },
    { "levelMatch", "Level Match", 0.0f, "Off", 0.0f, 1.0f },
    { "hpf_placement", "HPF Placement", 0.0f, "Stereo", 0.0f, 4.0f },
    { "lpf_placement", "LPF Placement", 0.0f, "Stereo", 0.0f, 4.0f },
    { "saturation", "Saturation", 1.0f, "On", 0.0f, 1.0f },
    { "phase_mode", "Phase Mode", 0.0f, "Zero Latency", 0.0f, 1.0f },
} };

// The latency "Linear Phase" reports at sampleRate: the kernel's centre tap plus one convolution block.
inline constexpr int linearPhaseLatency = 65535 + 8192;

inline constexpr std::array<const char*, 7> slopeNames { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct",
                                                         "72 dB/oct", "96 dB/oct", "Brickwall" };

inline constexpr std::array<const char*, 12> presetNames {
    "Default",          "Clean Low Cut",     "Gentle High Cut",       "Vocal Cleanup",
    "Full Band Filter", "Gentle Roll-Off",   "Warm Vintage Roll-Off", "Steep Bus Framing",
    "Punchy Bass Bump", "Acid Resonant Cut", "Telephone Bandpass",    "Dark Lo-Fi Radio"
};

//==============================================================================
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize     = 512;

// A quiet 500 Hz probe keeps the saturation stage linear, so only the filter shapes the level.
inline constexpr float probeFrequency = 500.0f;
inline constexpr float probeAmplitude = 0.01f;
inline constexpr int settleBlocks     = 94;  // about 1 s: well past the 25 ms parameter ramps
inline constexpr int measureBlocks    = 375; // 4 s: a whole number of probe periods (96 samples each)

// The probe's filter: the high-pass at 1 kHz with 24 dB/oct (slope index 1), the low-pass off.
inline constexpr float probeCutoff   = 1000.0f;
inline constexpr int probeSlopeIndex = 1;

/** The probe's gain in dB as the filter's own magnitude function predicts it (asks the response oracle). */
double predictedProbeGainDb();

/** A sine that keeps its phase from block to block. */
class ProbeSine
{
public:
    float next() noexcept
    {
        const auto value = probeAmplitude * (float) std::sin (phase);
        phase += 2.0 * 3.14159265358979323846 * (double) probeFrequency / sampleRate;
        return value;
    }

private:
    double phase = 0.0;
};

/** Sums input and output energy over the measured blocks and reports the gain. */
struct GainMeter
{
    void add (float input, float output) noexcept
    {
        inputEnergy += (double) input * (double) input;
        outputEnergy += (double) output * (double) output;
    }

    double gainDb() const { return 10.0 * std::log10 (outputEnergy / inputEnergy); }

    double inputEnergy  = 0.0;
    double outputEnergy = 0.0;
};
} // namespace Tolvane::HostTesting
