#pragma once

namespace Tolvane
{
/** FFTW's planner keeps tables shared by the whole process, and two threads planning at once corrupt them (and
    the heap). Locks of our own cannot prevent that: the framework's transform plans under its own lock, and
    another plug-in in the host may plan on the same library. This asks FFTW to serialise its planner itself,
    once for the process. Call it before anything makes an FFTW plan. */
void makeFftwPlanningThreadSafe();

/** A member placed before a transform's member makes planning thread-safe before that transform plans. */
struct ThreadSafeFftwPlanning
{
    ThreadSafeFftwPlanning() { makeFftwPlanningThreadSafe(); }
};
} // namespace Tolvane
