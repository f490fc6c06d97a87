#pragma once
// The build-in asset list: the bundles shipped in the application's packed content, by their file name with hash,
// with the offset at which each starts inside its shipped file.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stashel/core/Utility.h"

namespace stashel {

struct PlayerAsset {
    std::string key;  // ManifestBundle::nameWithAppendHash
    std::uint64_t offset = 0;
};

class PlayerAssets {
public:
    // The lower-cased type name plus ".json".
    static constexpr std::string_view Filename = "playerassets.json";

    std::vector<PlayerAsset> data;

    bool Contains(std::string_view key) const;
    bool TryGetValue(std::string_view key, const PlayerAsset*& value) const;
    std::string ToJson(int indent = -1) const;

    // The after-read step: the table by key (a later entry wins).
    void OnDeserialize();

private:
    std::unordered_map<std::string, std::size_t> _data;  // key to position in data; safe to copy
};

template <>
struct JsonFormat<PlayerAssets> {
    using Result = PlayerAssets;
    static Result Empty() { return {}; }
    static std::optional<Result> Parse(const std::string& text, std::string& error);
};

}  // namespace stashel
