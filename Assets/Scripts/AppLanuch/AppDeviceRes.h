#pragma once
// The host's answer to "getDevice": the device record (absent when the host has none) and two login flags that only
// the game code reads.
// A plain record: any thread, one at a time per record.
#include <optional>

#include "Assets/Scripts/AppLanuch/DeviceInfo.h"
#include "engine/io/Json.h"

namespace tazu {

struct AppDeviceRes {
    std::optional<DeviceInfo> deviceInfo;
    bool isShowAppleLogin = false;
    bool isShowChannelLogin = false;
};

void from_json(const engine::Json& json, AppDeviceRes& answer);
void to_json(engine::Json& json, const AppDeviceRes& answer);

}  // namespace tazu
