#pragma once

namespace Tolvane
{
class CustomLookAndFeel;
} // namespace Tolvane
