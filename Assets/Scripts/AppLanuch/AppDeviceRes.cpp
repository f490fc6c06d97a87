#include "Assets/Scripts/AppLanuch/AppDeviceRes.h"

namespace tazu {
namespace {

bool Flag(const engine::Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && !it->is_null() && it->get<bool>();
}

}  // namespace

void from_json(const engine::Json& json, AppDeviceRes& answer) {
    if (!json.is_object()) throw std::invalid_argument("a device answer must be a JSON object");
    answer = AppDeviceRes{};
    if (auto it = json.find("deviceInfo"); it != json.end() && !it->is_null()) answer.deviceInfo = it->get<DeviceInfo>();
    answer.isShowAppleLogin = Flag(json, "isShowAppleLogin");
    answer.isShowChannelLogin = Flag(json, "isShowChannelLogin");
}

void to_json(engine::Json& json, const AppDeviceRes& answer) {
    json = engine::Json::object();
    if (answer.deviceInfo) json["deviceInfo"] = *answer.deviceInfo;
    json["isShowAppleLogin"] = answer.isShowAppleLogin;
    json["isShowChannelLogin"] = answer.isShowChannelLogin;
}

}  // namespace tazu
