#pragma once

namespace Tolvane
{
class LevelMatchComponent;
} // namespace Tolvane
