#include "FilterSectionComponent.h"
