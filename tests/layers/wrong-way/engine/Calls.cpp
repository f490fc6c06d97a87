// The engine reaching up into the asset system: refused.
#include "stashel/core/Runtime.h"
