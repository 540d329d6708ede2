#pragma once

namespace Tolvane
{
class FrequencyGraph;
} // namespace Tolvane
