#include "LevelMatchComponent.h"
