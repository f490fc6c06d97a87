#pragma once
// The asset system's runtime, which the engine must not reach, reaching up to a floor above its own: refused. No type, no thread to name.
#include "stashel/load/LoadTable.h"
