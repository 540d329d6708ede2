#pragma once

namespace Tolvane
{
//==============================================================================
/** Slope choices; the value is the slope parameters' choice index. */
enum FilterSlope : int
{
    Slope12 = 0,
    Slope24,
    Slope36,
    Slope48,
    Slope72,
    Slope96,
    Brickwall
};

/** Which filter's removed band delta monitoring plays. */
enum class AuditionFocus : int
{
    HighPass = 0,
    LowPass  = 1
};

/** Which part of a stereo signal a filter works on; the value is the placement parameters' choice index. */
enum class StereoPlacement : int
{
    Stereo = 0,
    Mid,
    Side,
    Left,
    Right
};

//==============================================================================
/** One snapshot of every filter setting. */
struct FilterParams
{
    bool hpfEnabled              = false;
    float hpfFreq                = 80.0f;
    FilterSlope hpfSlope         = Slope24;
    float hpfCurve               = 0.0f;
    bool lpfEnabled              = false;
    float lpfFreq                = 12000.0f;
    FilterSlope lpfSlope         = Slope24;
    float lpfCurve               = 0.0f;
    float resonance              = 0.0f;
    bool bypass                  = false;
    bool oversampling2x          = false;
    AuditionFocus auditionFocus  = AuditionFocus::HighPass;
    StereoPlacement hpfPlacement = StereoPlacement::Stereo;
    StereoPlacement lpfPlacement = StereoPlacement::Stereo;
    bool saturation              = true;
    bool linearPhase             = false; // both filters as one zero-phase FIR, with latency
};
} // namespace Tolvane
