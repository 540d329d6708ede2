#include "FrequencyGraph.h"
