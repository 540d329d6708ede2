#pragma once

namespace Tolvane
{
class HeaderComponent;
} // namespace Tolvane
