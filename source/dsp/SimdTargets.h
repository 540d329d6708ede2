#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvane
{
/** The instruction sets the vector kernels are compiled for, and a way to choose among them.

    The kernels normally run on the best target this processor supports. Tests and benchmarks may restrict
    them to one target to compare or time each; every target gives the same output.
*/
namespace SimdTargets
{
/** Every target the kernels were compiled for that this processor can run, best last. */
std::vector<std::int64_t> getRunnable();

/** The target the kernels dispatch to now. */
std::int64_t getActive();

/** A short name for a target, such as "AVX2". */
std::string getName (std::int64_t target);

/** The runnable target of that name, or 0 when there is none. */
std::int64_t findByName (const std::string& name);

/** Restricts the kernels to one runnable target; 0 returns to the best one. Not while audio is processed. */
void force (std::int64_t target);
} // namespace SimdTargets
} // namespace Tolvane
