#pragma once
// Records of the update-information files. The asset system names them but reads and writes neither; they are kept
// so that the game code and the tools share one definition.
// Plain records: any thread, one at a time per record.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/Json.h"

namespace stashel {

struct VersionsInfo {
    std::int32_t quality = 0;
    std::string file;
    std::string hash;
    std::uint64_t size = 0;
    std::int64_t timestamp = 0;
};
ENGINE_JSON_RECORD(VersionsInfo, quality, file, hash, size, timestamp)

struct UpdateInfo {
    static constexpr std::string_view Filename = "updateinfo.json";
    VersionsInfo versionsInfo;
    std::string downloadURL;
};
ENGINE_JSON_RECORD(UpdateInfo, versionsInfo, downloadURL)

struct UpdateInfoConfig {
    static constexpr std::string_view Filename = "updateinfoconfig.json";
    std::string file = "updateinfo.json";
    std::string hash;
    std::uint64_t size = 0;
    std::int64_t timestamp = 0;
    std::string downloadURL;
};
ENGINE_JSON_RECORD(UpdateInfoConfig, file, hash, size, timestamp, downloadURL)

}  // namespace stashel
