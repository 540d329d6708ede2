#include "KnobComponent.h"
