#pragma once

namespace Tolvane
{
class FilterSectionComponent;
} // namespace Tolvane
