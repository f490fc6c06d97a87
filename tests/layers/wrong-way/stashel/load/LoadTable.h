#pragma once
// A floor of the asset system that includes the ground floor below it: allowed. No type, no thread to name.
#include "stashel/core/Runtime.h"
