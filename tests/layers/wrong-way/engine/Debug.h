#pragma once
// The log, beneath the bottom floor.
