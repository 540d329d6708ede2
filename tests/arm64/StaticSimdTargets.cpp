// The target list when Highway compiles only its static target (the arm64 cross build): one target, nothing to
// choose or restrict.
#include "dsp/SimdTargets.h"

#include <hwy/highway.h>

namespace Tolvane::SimdTargets
{
std::vector<std::int64_t> getRunnable()
{
    return { HWY_STATIC_TARGET };
}

std::int64_t getActive()
{
    return HWY_STATIC_TARGET;
}

std::string getName (std::int64_t target)
{
    return hwy::TargetName (target);
}

std::int64_t findByName (const std::string& name)
{
    return name == getName (HWY_STATIC_TARGET) ? HWY_STATIC_TARGET : 0;
}

void force (std::int64_t) {}
} // namespace Tolvane::SimdTargets
