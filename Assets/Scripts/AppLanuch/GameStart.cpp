#include "Assets/Scripts/AppLanuch/GameStart.h"

#include <algorithm>
#include <cctype>

#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Application.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/net/WebRequest.h"
#include "stashel/config/ConfigService.h"
#include "update/UpdateVersions.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<GameStart> registration;

constexpr int kTimeoutSeconds = 10;
constexpr const char* kDefaultVersion = "1.0.0";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Every download of the update is made below this address, and the web request would read a plain path or a file
// address from the local disk: only a web address is a usable answer.
bool IsWebAddress(std::string_view address) {
    for (std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
    return false;
}

}  // namespace

void from_json(const engine::Json& json, GameStart::ResourcesInfo& reply) {
    if (!json.is_object()) throw std::invalid_argument("a hot-update reply must be a JSON object, not " + json.dump());
    reply = GameStart::ResourcesInfo{};
    engine::ReadField(json, "result", reply.result);
    if (auto it = json.find("data"); it != json.end() && !it->is_null()) reply.data = it->get<ABUpdateInfo>();
    engine::ReadField(json, "rmsg", reply.rmsg);
}

const engine::FieldTable* GameStart::Fields() const {
    using engine::MakeField;
    static const engine::FieldTable table{{MakeField("ApplanchResouce", &GameStart::ApplanchResouce),
                                           MakeField("ForceUpdatePanelResource", &GameStart::ForceUpdatePanelResource),
                                           MakeField("LoadingResouce", &GameStart::LoadingResouce),
                                           MakeField("MediumFont", &GameStart::MediumFont),
                                           MakeField("tempMessageBox", &GameStart::tempMessageBox),
                                           MakeField("CacheVersion", &GameStart::CacheVersion),
                                           MakeField("deviceTimeout", &GameStart::deviceTimeout),
                                           MakeField("panelTimeout", &GameStart::panelTimeout),
                                           MakeField("panelMaxBytes", &GameStart::panelMaxBytes)}};
    return &table;
}

engine::GameObject* GameStart::FindUICanvas() const {
    engine::GameObject* camera = engine::GameObject::Find("Camera");
    if (!camera) {
        engine::Debug::LogError("GameStart: the scene has no active object \"Camera\"", this);
        return nullptr;
    }
    engine::GameObject* canvas = camera->FindChild("Canvas");
    if (!canvas) engine::Debug::LogError("GameStart: the object \"Camera\" has no child \"Canvas\"", this);
    return canvas;
}

UpdateVersions* GameStart::FindUpdateVersions() const {
    engine::GameObject* stashel = engine::GameObject::Find("Stashel");
    if (!stashel) {
        engine::Debug::LogError("GameStart: the scene has no active object \"Stashel\"", this);
        return nullptr;
    }
    auto* update = stashel->GetComponent<UpdateVersions>();
    if (!update) engine::Debug::LogError("GameStart: the object \"Stashel\" carries no UpdateVersions", this);
    return update;
}

std::unique_ptr<engine::WebRequest> GameStart::MakeResourcesInfoRequest(const AppDeviceRes& record) {
    const DeviceInfo* device = record.deviceInfo ? &*record.deviceInfo : nullptr;
    // A device without an environment is not production.
    const std::string environment = device && device->environment ? *device->environment : std::string();
    auto request =
        engine::WebRequest::Get(stashel::ConfigService::Address(environment == "prod", stashel::ConfigService::HotUpdatePath));
    request->timeout = kTimeoutSeconds;
    // A value from the device that could forge further header lines is refused by the request.
    auto setHeader = [&](const std::string& name, const std::string& value) {
        if (!request->SetRequestHeader(name, value))
            engine::Debug::LogError("GetResourcesInfoRequest: the header \"" + name + "\" was not sent", this);
    };
    if (device && device->uuid && !device->uuid->empty())
        setHeader("uuid", *device->uuid);
    else
        engine::Debug::LogError(std::string(UuidMissingLine), this);
    setHeader("environment", environment);
    setHeader("device", "");
    setHeader("platform", "TAZU");
    setHeader("quality", "0");
    setHeader("version", device && device->version ? *device->version : kDefaultVersion);
    setHeader("contentType", "application/json");
    setHeader("mobile", "android");
    return request;
}

// 1. One attempt: send the request, wait for it, and take its body as an answer or its failure text.
// 2. The request is released before anything follows, so a long run of failures holds no requests.
// 3. An accepted answer ends the chain; a refused one or a failure is counted, and at once starts the next attempt
//    or, after the third in a row, asks the player: consent gives three more attempts, refusal ends the chain.
engine::Routine GameStart::GetResourcesInfoRequest(AppDeviceRes record) {
    while (true) {
        bool answered = false;
        std::string text;
        {
            std::unique_ptr<engine::WebRequest> request = MakeResourcesInfoRequest(record);
            request->SendWebRequest();
            co_await *request;
            if (!request->isDone()) {
                text = request->error();
            } else {
                answered = !stashel::ConfigService::IsTransferFailure(request->result());
                text = request->downloadHandler() ? request->downloadHandler()->text() : std::string();
            }
        }
        const Next next = answered ? GetResourcesInfoSuccess(text) : GetResourcesInfoFail(text);
        if (next == Next::Done) co_return;
        if (next == Next::Ask) {
            std::shared_ptr<stashel::Request> answer = RetryGetResourcesInfoRequest();
            co_await answer;
            if (answer->result != stashel::Request::Result::Success) co_return;
        }
    }
}

GameStart::Next GameStart::GetResourcesInfoSuccess(const std::string& text) {
    engine::Debug::Log("获取热更信息" + engine::LogExcerpt(text), this);
    const std::optional<ResourcesInfo> reply = engine::ParseRecord<ResourcesInfo>(text);
    const char* refusal = nullptr;
    if (!reply)
        refusal = "获取热更信息成功 但是 resInfo = null";
    else if (reply->result != 0)
        refusal = "获取热更信息成功 但是 resInfo.result != 0";
    else if (!reply->data)
        refusal = "获取热更信息成功 但是 resInfo.data = null";
    else if (!IsWebAddress(reply->data->downloadURL))
        refusal = "获取热更信息成功 但是 downloadURL = null";
    if (refusal) {
        engine::Debug::LogError(refusal, this);
        return GetResourcesInfoFail("");
    }
    info = reply->data;
    FailCount = 0;
    return Next::Done;
}

GameStart::Next GameStart::GetResourcesInfoFail(const std::string& text) {
    engine::Debug::LogError("获取热更信息错误" + engine::LogExcerpt(text), this);
    ++FailCount;
    if (FailCount < FailMax) return Next::Retry;
    engine::Debug::LogError("达到三次重试上限，热更失败。", this);
    return Next::Ask;
}

std::shared_ptr<stashel::Request> GameStart::RetryGetResourcesInfoRequest() {
    engine::Debug::LogError("获取热更信息错误 - 弹出重试界面", this);
    FailCount = 0;
    const bool reachable = engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
    return MessageBox::Show(tempMessageBox.get(), std::string(reachable ? RetryQuestion : UnreachableQuestion));
}

void GameStart::ExitApp() { MobileAPI::Instance()->SendMessage("killApp", ""); }

}  // namespace tazu
