#pragma once
// The hot-update information that the configuration service publishes for this start: where the content server
// is, which version file to fetch (name, MD5, size), the version label, whether a store update is forced and where a
// newer update panel lies. Keys absent from the reply leave their fields at the defaults.
#include <cstdint>
#include <string>

#include "engine/Json.h"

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
ENGINE_JSON_RECORD(ABUpdateInfo, downloadURL, quality, file, hash, size, timestamp, hotUpdateVersion, forceUpdate,
                   panelURL)

}  // namespace tazu
