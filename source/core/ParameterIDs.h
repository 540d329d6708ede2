#pragma once

#include <array>
#include <cstddef>

namespace Tolvane::ParameterIDs
{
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

/** What a parameter is; the processor builds each kind with its range and texts. */
enum class Kind
{
    toggle,    // off / on
    frequency, // Hz, 20 ... 20000, skewed
    slope,     // the slope list
    amount     // 0 ... 1, linear
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float defaultValue; // plain: Hz, slope index, 0 ... 1, or 0 / 1 for a switch
};

/** The host parameters, in the order the host sees them. This table alone fixes that order: the ID list,
    the processor's indices and its parameter layout are all taken from it. */
inline constexpr Parameter table[] = {
    { hpfEnabled, "HPF Enable", Kind::toggle, 0.0f },
    { hpfFreq, "HPF Frequency", Kind::frequency, 80.0f },
    { hpfSlope, "HPF Slope", Kind::slope, 1.0f },
    { hpfCurve, "HPF Curve", Kind::amount, 0.0f },
    { lpfEnabled, "LPF Enable", Kind::toggle, 0.0f },
    { lpfFreq, "LPF Frequency", Kind::frequency, 12000.0f },
    { lpfSlope, "LPF Slope", Kind::slope, 1.0f },
    { lpfCurve, "LPF Curve", Kind::amount, 0.0f },
    { resonance, "Resonance", Kind::amount, 0.0f },
    { bypass, "Bypass", Kind::toggle, 0.0f },
    { oversampling2x, "2x Oversampling", Kind::toggle, 0.0f },
    { levelMatch, "Level Match", Kind::toggle, 0.0f },
};

inline constexpr int numParameters = (int) std::size (table);

/** The parameter IDs in host order. */
inline constexpr auto all = []
{
    std::array<const char*, (size_t) numParameters> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = table[i].id;
    return ids;
}();

/** A parameter's position in host order, or -1 for an unknown ID; usable at compile time. */
constexpr int indexOf (const char* id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto* a = table[i].id;
        const auto* b = id;

        while (*a != '\0' && *a == *b)
        {
            ++a;
            ++b;
        }

        if (*a == *b)
            return i;
    }

    return -1;
}
} // namespace Tolvane::ParameterIDs
