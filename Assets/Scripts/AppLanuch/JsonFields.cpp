/*
 * Looks a key up through an iterator, so reading never inserts it, while writing no text leaves an
 * earlier value in place.
 */
#include "Assets/Scripts/AppLanuch/JsonFields.h"

namespace tazu {

std::optional<std::string> OptionalText(const engine::Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

void PutOptionalText(engine::Json& json, const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

}  // namespace tazu
