#pragma once
// The hot-update information that the configuration service publishes for this start: where the content server
// is, which version file to fetch (name, MD5, size), the version label, whether a store update is forced and where a
// newer update panel lies. A plain record, read on the main thread.
#include <cstdint>
#include <string>

#include "engine/io/Json.h"

namespace tazu {

struct ABUpdateInfo {
    std::string downloadURL;
    std::int32_t quality = 0;
    std::string file;
    std::string hash;
    std::uint64_t size = 0;
    std::int64_t timestamp = 0;
    std::string hotUpdateVersion;
    std::int32_t forceUpdate = 0;  // 1: the store must update the application first
    std::string panelURL;
};

// Keys that are absent or null leave the defaults; a value of another kind, or a number that does not fit its
// field (a fraction, a boolean, one outside the field's range), throws, so the whole reply is refused.
void from_json(const engine::Json& json, ABUpdateInfo& info);

}  // namespace tazu
