#include "stashel/config/GlobalConfigManager.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/GameObject.h"
#include "engine/net/WebRequest.h"
#include "stashel/config/ConfigService.h"
#include "stashel/config/ConfigState.h"

namespace stashel {
namespace {

const engine::ComponentRegistration<GlobalConfigManager> registration;

constexpr int kTimeoutSeconds = 10;

// Sent after the device's own headers, replacing any of the same name.
const HeaderMap kFixedHeaders{{"device", ""},
                              {"platform", "TAZU"},
                              {"quality", "0"},
                              {"contentType", "application/json"},
                              {"mobile", "android"}};

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

void from_json(const engine::Json& json, GlobalConfigData& data) {
    if (!json.is_object()) throw std::invalid_argument("a configuration must be a JSON object, not " + json.dump());
    data = GlobalConfigData{};
    engine::ReadField(json, "isShowDemo", data.isShowDemo);
    engine::ReadField(json, "showChannel", data.showChannel);
}

void from_json(const engine::Json& json, GlobalConfigRes& res) {
    if (!json.is_object()) throw std::invalid_argument("a configuration reply must be a JSON object, not " + json.dump());
    res = GlobalConfigRes{};
    engine::ReadField(json, "result", res.result);
    if (auto it = json.find("data"); it != json.end() && !it->is_null()) res.data = it->get<GlobalConfigData>();
}

GlobalConfigManager* GlobalConfigManager::Instance() {
    auto& held = ConfigState::Get().instance;
    if (held) return held.get();
    for (engine::GameObject* root : engine::GameObject::Roots()) {
        if (auto* found = root->GetComponentInChildren<GlobalConfigManager>()) {
            held = found;
            return found;
        }
    }
    auto* object = engine::GameObject::Create(std::string(kTypeName));
    held = object->AddComponent<GlobalConfigManager>();
    engine::Object::DontDestroyOnLoad(object);
    return held.get();
}

void GlobalConfigManager::Init(std::shared_ptr<HeaderMap> header) {
    if (header && !header->empty()) reqeustHeader = std::move(header);
}

void GlobalConfigManager::Refresh() { StartCoroutine(ConfigoRequest()); }

void GlobalConfigManager::ReRequst() {
    if (FailCount < FailMax) return;
    FailCount = 0;
    StartCoroutine(ConfigoRequest());
}

bool GlobalConfigManager::IsChannelAudit(ChannelId channel) const {
    if (!ConfigData) return false;
    const auto& channels = ConfigData->showChannel;
    return std::find(channels.begin(), channels.end(), static_cast<std::int32_t>(channel)) != channels.end();
}

bool GlobalConfigManager::isProdEnvironment() const {
    for (const auto& [name, value] : *reqeustHeader)
        if (name == "environment") return value == "prod";
    return true;
}

std::string GlobalConfigManager::RequestUrlPath() const {
    return ConfigService::Address(isProdEnvironment(), ConfigService::AppConfigPath);
}

engine::Routine GlobalConfigManager::ConfigoRequest() {
    while (true) {
        std::optional<std::string> failure;
        std::string body;
        {
            auto request = engine::WebRequest::Get(RequestUrlPath());
            request->timeout = kTimeoutSeconds;
            // A header value from the device that could forge further header lines is refused by the request.
            auto setHeader = [&](const std::string& name, const std::string& value) {
                if (!request->SetRequestHeader(name, value))
                    engine::Debug::LogError("GlobalConfigManager: the header \"" + name + "\" was not sent", this);
            };
            std::shared_ptr<HeaderMap> device = reqeustHeader;
            for (const auto& [name, value] : *device) setHeader(name, value);
            for (const auto& [name, value] : kFixedHeaders) setHeader(name, value);
            request->SendWebRequest();
            co_await *request;
            if (!request->isDone())
                failure = request->error();
            else if (ConfigService::IsTransferFailure(request->result()))
                failure = std::string(engine::WebRequestResultName(request->result())) + "-----" + request->error();
            else
                body = request->downloadHandler() ? request->downloadHandler()->text() : std::string();
        }
        if (!failure) {
            GetConfigSuccess(body);
            co_return;
        }
        if (!GetConfigFail(*failure)) co_return;
    }
}

void GlobalConfigManager::GetConfigSuccess(const std::string& text) {
    engine::Debug::Log("获取配置信息 " + engine::LogExcerpt(text), this);
    if (IsBlank(text)) return;
    GlobalConfigRes res;
    try {
        engine::Json json = engine::Json::parse(text);
        if (json.is_null()) return;
        res = json.get<GlobalConfigRes>();
    } catch (const std::exception& e) {
        engine::Debug::LogException(e, this);
        return;
    }
    if (res.result != 0) {
        FailCount = FailMax;  // so that ReRequst may try again
        return;
    }
    FailCount = 0;
    ConfigData = std::move(res.data);
    if (auto complete = Complete) complete(true);
}

bool GlobalConfigManager::GetConfigFail(const std::string& message) {
    engine::Debug::LogError("获取热更信息错误" + engine::LogExcerpt(message), this);
    ++FailCount;
    if (FailCount < FailMax) return true;
    if (auto complete = Complete) complete(false);
    engine::Debug::LogError("达到三次重试上限，拉去配置失败。", this);
    return false;
}

}  // namespace stashel
