#include "HeaderComponent.h"
