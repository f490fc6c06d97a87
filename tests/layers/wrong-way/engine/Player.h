#pragma once
// The player, at the top of the engine.
