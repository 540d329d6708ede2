/*
 * Swaps the auditioned filter's type, low-pass for high-pass or the reverse, so that the same
 * cutoff, slope and curve pass what it removes; the magnitude function evaluates that swapped
 * filter.
 */
#include "DeltaMonitoring.h"

namespace Tolvane
{
FilterParams DeltaMonitoring::makeHeardParams (const FilterParams& p, bool deltaActive, bool& silent) noexcept
{
    silent = false;

    if (! deltaActive || p.bypass)
        return p;

    if (! p.hpfEnabled && ! p.lpfEnabled)
    {
        silent = true;
        return p;
    }

    auto heard      = p;
    heard.bypass    = false;
    heard.resonance = 0.0f;

    // Both on with any focus but HighPass gives the low-pass; the high-pass alone makes both
    // operands false.
    const auto auditionLowPass = ! p.hpfEnabled || (p.lpfEnabled && p.auditionFocus != AuditionFocus::HighPass);

    if (auditionLowPass)
    {
        // The low-pass removes the highs: the delta is a high-pass at the low-pass settings.
        heard.hpfEnabled = true;
        heard.lpfEnabled = false;
        heard.hpfFreq    = p.lpfFreq;
        heard.hpfSlope   = p.lpfSlope;
        heard.hpfCurve   = p.lpfCurve;
    }
    else
    {
        heard.hpfEnabled = false;
        heard.lpfEnabled = true;
        heard.lpfFreq    = p.hpfFreq;
        heard.lpfSlope   = p.hpfSlope;
        heard.lpfCurve   = p.hpfCurve;
    }

    return heard;
}

float DeltaMonitoring::heardMagnitude (const FilterParams& params, float frequency, double sampleRate,
                                       bool deltaActive) noexcept
{
    bool silent      = false;
    const auto heard = makeHeardParams (params, deltaActive, silent);
    // Without the silent test, both filters off would give a magnitude of 1 instead of 0.
    return silent ? 0.0f : FilterEngine::calculateAnalyticalMagnitude (heard, frequency, sampleRate);
}
} // namespace Tolvane
