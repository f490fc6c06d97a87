/*
 * Fills the update record from the configuration service's JSON reply, one named key per field.
 */
#include "update/ABUpdateInfo.h"

#include <stdexcept>

namespace tazu {

void from_json(const engine::Json& json, ABUpdateInfo& info) {
    if (!json.is_object()) throw std::invalid_argument("hot-update information must be a JSON object, not " + json.dump());
    // Drops what the record held before, so that no older value survives. A field that throws
    // leaves the earlier ones already filled.
    info = ABUpdateInfo{};
    engine::ReadField(json, "downloadURL", info.downloadURL);
    engine::ReadField(json, "quality", info.quality);
    engine::ReadField(json, "file", info.file);
    engine::ReadField(json, "hash", info.hash);
    engine::ReadField(json, "size", info.size);
    engine::ReadField(json, "timestamp", info.timestamp);
    engine::ReadField(json, "hotUpdateVersion", info.hotUpdateVersion);
    engine::ReadField(json, "forceUpdate", info.forceUpdate);
    engine::ReadField(json, "panelURL", info.panelURL);
}

}  // namespace tazu
