#pragma once
// The facade of raw-file loads (RawAssetRequest.h): the local path of a file of the resources. Each call that returns
// a request is balanced by one Release of it. Main thread only.
#include <memory>
#include <string_view>

#include "stashel/load/RawAssetRequest.h"

namespace stashel {

class RawAsset {
public:
    // The load of the asset; none when no manifest lists the path.
    static std::shared_ptr<RawAssetRequest> LoadAsync(std::string_view assetPath);
    // The same, started within the call: a local copy completes it at once, a file that must be downloaded comes
    // back still in progress and completes later through the scheduler.
    static std::shared_ptr<RawAssetRequest> Load(std::string_view assetPath);
};

}  // namespace stashel
