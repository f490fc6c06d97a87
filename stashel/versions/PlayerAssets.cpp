/*
 * Answers lookups by key through a table of positions into `data`; the table is as current as the
 * last OnDeserialize, so changing `data` calls for running it again.
 */
#include "stashel/versions/PlayerAssets.h"

#include "engine/io/Json.h"

namespace stashel {

void PlayerAssets::OnDeserialize() {
    _data.clear();
    _data.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) _data[data[i].key] = i;
}

bool PlayerAssets::Contains(std::string_view key) const { return _data.contains(std::string(key)); }

bool PlayerAssets::TryGetValue(std::string_view key, const PlayerAsset*& value) const {
    auto it = _data.find(std::string(key));
    // The pointer leads into `data` itself and holds only until that vector reallocates or is
    // replaced.
    value = it == _data.end() ? nullptr : &data[it->second];
    return value != nullptr;
}

std::string PlayerAssets::ToJson(int indent) const {
    engine::OrderedJson entries = engine::OrderedJson::array();
    for (const PlayerAsset& asset : data) entries.push_back({{"key", asset.key}, {"offset", asset.offset}});
    return engine::OrderedJson{{"data", std::move(entries)}}.dump(indent);
}

}  // namespace stashel
