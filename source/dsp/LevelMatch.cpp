#include "LevelMatch.h"

namespace Tolvane
{
void LevelMatch::prepare (double newSampleRate, int) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void LevelMatch::reset() noexcept {}

void LevelMatch::process (float*, float*, const float*, const float*, int, bool, bool, bool, bool) noexcept {}
} // namespace Tolvane
