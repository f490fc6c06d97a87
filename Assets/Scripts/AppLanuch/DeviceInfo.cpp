#include "Assets/Scripts/AppLanuch/DeviceInfo.h"

#include "Assets/Scripts/AppLanuch/JsonFields.h"

namespace tazu {
namespace {

template <class Info, class Visit>
void ForEachField(Info& info, Visit visit) {
    visit("version", info.version);
    visit("uuid", info.uuid);
    visit("platform", info.platform);
    visit("mobile", info.mobile);
    visit("environment", info.environment);
}

}  // namespace

HeaderMap DeviceInfo::headerInfo() const {
    HeaderMap headers;
    ForEachField(*this, [&](const char* name, const std::optional<std::string>& value) {
        if (value && !value->empty()) headers.emplace_back(name, *value);
    });
    return headers;
}

void from_json(const engine::Json& json, DeviceInfo& info) {
    if (!json.is_object()) throw std::invalid_argument("a device record must be a JSON object");
    ForEachField(info, [&](const char* name, std::optional<std::string>& value) { value = OptionalText(json, name); });
}

void to_json(engine::Json& json, const DeviceInfo& info) {
    json = engine::Json::object();
    ForEachField(info, [&](const char* name, const std::optional<std::string>& value) { PutOptionalText(json, name, value); });
}

}  // namespace tazu
