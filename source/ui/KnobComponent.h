#pragma once

namespace Tolvane
{
class KnobComponent;
} // namespace Tolvane
