#pragma once

#include "FilterEngine.h"

namespace Tolvane
{
/** What delta monitoring lets you hear: the band the filters remove, as a filter of its own. */
class DeltaMonitoring
{
public:
    /** The filter whose output is heard: the settings themselves without delta monitoring or while
        bypassed; with it, the one filter in audition (the high-pass unless only the low-pass is on or the
        focus is on the low-pass) turned into its complement at the same settings and without resonance.
        `silent` is set when nothing is heard at all (delta with both filters off). */
    static FilterParams makeHeardParams (const FilterParams& params, bool deltaActive, bool& silent) noexcept;

    /** The magnitude heard at a frequency, as FilterEngine::calculateAnalyticalMagnitude gives it for
        makeHeardParams, and 0 when silent. */
    static float heardMagnitude (const FilterParams& params, float frequency, double sampleRate,
                                 bool deltaActive) noexcept;
};
} // namespace Tolvane
