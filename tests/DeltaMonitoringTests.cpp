/*
 * Checks how makeHeardParams turns a filter snapshot into the one that lets the removed band be
 * heard. What a low-pass at 6000 takes away lies above 6000, so it is heard through a high-pass at
 * 6000 with the same slope and curve, and the other way round.
 */
#include "dsp/DeltaMonitoring.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::AuditionFocus;
using Tolvane::FilterParams;

TEST (DeltaMonitoring, DeltaMonitoringTurnsTheSnapshotIntoTheRemovedBand)
{
    // The two filters differ in frequency, slope and curve, so a value taken from the wrong one
    // shows up.
    FilterParams base;
    base.hpfFreq   = 150.0f;
    base.hpfSlope  = Tolvane::Slope36;
    base.hpfCurve  = 0.3f;
    base.lpfFreq   = 6000.0f;
    base.lpfSlope  = Tolvane::Slope72;
    base.lpfCurve  = 0.8f;
    base.resonance = 0.6f;

    struct Case
    {
        const char* name;
        bool hpfOn, lpfOn;
        AuditionFocus focus;
        // With one filter on, that filter decides, even against the focus; with both on, the focus
        // decides.
        bool expectHighPassAtLowPassSettings;
    };
    const Case cases[] = {
        { "only low-pass", false, true, AuditionFocus::HighPass, true },
        { "both, low-pass focus", true, true, AuditionFocus::LowPass, true },
        { "only high-pass", true, false, AuditionFocus::LowPass, false },
        { "both, high-pass focus", true, true, AuditionFocus::HighPass, false },
    };

    for (const auto& c : cases)
    {
        auto p          = base;
        p.hpfEnabled    = c.hpfOn;
        p.lpfEnabled    = c.lpfOn;
        p.auditionFocus = c.focus;

        // Starts as true so that the call has to clear it.
        bool silent  = true;
        const auto e = Tolvane::DeltaMonitoring::makeHeardParams (p, true, silent);
        EXPECT_FALSE (silent) << c.name;
        EXPECT_FALSE (e.bypass) << c.name;
        EXPECT_EQ (e.resonance, 0.0f) << c.name;
        EXPECT_EQ (e.hpfEnabled, c.expectHighPassAtLowPassSettings) << c.name;
        EXPECT_EQ (e.lpfEnabled, ! c.expectHighPassAtLowPassSettings) << c.name;

        if (c.expectHighPassAtLowPassSettings)
        {
            EXPECT_EQ (e.hpfFreq, 6000.0f) << c.name;
            EXPECT_EQ (e.hpfSlope, Tolvane::Slope72) << c.name;
            EXPECT_EQ (e.hpfCurve, 0.8f) << c.name;
        }
        else
        {
            EXPECT_EQ (e.lpfFreq, 150.0f) << c.name;
            EXPECT_EQ (e.lpfSlope, Tolvane::Slope36) << c.name;
            EXPECT_EQ (e.lpfCurve, 0.3f) << c.name;
        }

        // With delta monitoring off the snapshot is shown as it is.
        const auto unchanged = Tolvane::DeltaMonitoring::makeHeardParams (p, false, silent);
        EXPECT_EQ (unchanged.resonance, 0.6f) << c.name;
        EXPECT_EQ (unchanged.hpfEnabled, c.hpfOn) << c.name;
    }
}
} // namespace
