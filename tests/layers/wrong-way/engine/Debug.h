#pragma once
// The log, beneath the bottom floor. No type, no thread to name.
