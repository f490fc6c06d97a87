#pragma once
// A floor of the asset system that includes the ground floor below it: allowed.
#include "stashel/core/Runtime.h"
