#include "CustomLookAndFeel.h"
