#pragma once
// The asset system's runtime, which the engine must not reach.
