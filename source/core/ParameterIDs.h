#pragma once

namespace Tolvane::ParameterIDs
{
// The twelve host parameters, in the order the host sees them.
inline constexpr const char* hpfEnabled     = "hpf_enabled";
inline constexpr const char* hpfFreq        = "hpf_freq";
inline constexpr const char* hpfSlope       = "hpf_slope";
inline constexpr const char* hpfCurve       = "hpf_curve";
inline constexpr const char* lpfEnabled     = "lpf_enabled";
inline constexpr const char* lpfFreq        = "lpf_freq";
inline constexpr const char* lpfSlope       = "lpf_slope";
inline constexpr const char* lpfCurve       = "lpf_curve";
inline constexpr const char* resonance      = "resonance";
inline constexpr const char* bypass         = "bypass";
inline constexpr const char* oversampling2x = "oversampling_2x";
inline constexpr const char* levelMatch     = "levelMatch";

inline constexpr int numParameters = 12;

inline constexpr const char* all[numParameters] = { hpfEnabled, hpfFreq,    hpfSlope, hpfCurve,
                                                    lpfEnabled, lpfFreq,    lpfSlope, lpfCurve,
                                                    resonance,  bypass,     oversampling2x, levelMatch };
} // namespace Tolvane::ParameterIDs
