/*
 * Lists, queries and overrides the Highway targets that the kernels dispatch to; the disabled set
 * must be defined before the Highway headers, which read it.
 */
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

#include "dsp/SimdTargets.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>

namespace Tolvane::SimdTargets
{
std::vector<std::int64_t> getRunnable()
{
    auto targets = hwy::SupportedAndGeneratedTargets();
    std::sort (targets.begin(), targets.end(), std::greater<>()); // a lower bit is a better target
    return targets;
}

std::int64_t getActive()
{
    const auto supported = hwy::SupportedTargets() & HWY_TARGETS;
    // Negation isolates the lowest set bit: 0b0110 & -0b0110 is 0b0010.
    return supported & -supported; // the lowest bit is the best target
}

std::string getName (std::int64_t target)
{
    return hwy::TargetName (target);
}

std::int64_t findByName (const std::string& name)
{
    for (const auto target : getRunnable())
        if (getName (target) == name)
            return target;

    return 0;
}

void force (std::int64_t target)
{
    hwy::SetSupportedTargetsForTest (target);
    // Dispatch goes by the chosen-target mask, which would keep its old value without this update.
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
}
} // namespace Tolvane::SimdTargets
