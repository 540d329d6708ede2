/*
 * Installs FFTW's float planner lock through call_once, so concurrent callers wait until it
 * stands.
 */
#include "FftwPlanning.h"

#include <fftw3.h>

#include <mutex>

namespace Tolvane
{
void makeFftwPlanningThreadSafe()
{
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
}
} // namespace Tolvane
