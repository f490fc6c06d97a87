#pragma once
// The bottom floor reaching the player above it: refused; the log beneath it: allowed. No type, no thread to name.
#include "engine/Debug.h"
#include "engine/Player.h"
