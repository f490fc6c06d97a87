#pragma once
// The states of the resource-version update, as its progress reports name them. Complete is always the last report
// of an update that ends on its own.
#include <cstdint>

namespace tazu {

enum class AppUpdateState : std::int32_t {
    GetVersion = 0,           // fetching the published version set
    DownloadingResource = 1,  // downloading the missing files
    CleanData = 2,            // deleting local copies that the new set no longer references
    Complete = 3,
};

}  // namespace tazu
