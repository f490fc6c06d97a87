#pragma once
// Reading optional fields of the host's JSON records, where an absent text and an empty one stay distinct.
// Functions without shared state: any thread.
#include <optional>
#include <string>

#include "engine/io/Json.h"

namespace tazu {

// The text under `key`; none when the key is absent or null. Another kind of value throws.
std::optional<std::string> OptionalText(const engine::Json& json, const char* key);
// Writes the text under `key` only when there is one.
void PutOptionalText(engine::Json& json, const char* key, const std::optional<std::string>& value);

}  // namespace tazu
