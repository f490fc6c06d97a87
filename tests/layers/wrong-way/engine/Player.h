#pragma once
// The player, at the top of the engine. No type, no thread to name.
