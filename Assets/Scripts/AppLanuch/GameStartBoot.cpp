// The boot driver's start-up order, the gate between the launch animation and the update, the device record from
// the host, the update routine with its progress reports, and the force-update panel.
#include <chrono>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/Log/Logger.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "engine/scene/Template.h"
#include "engine/analytics/SdkComponent.h"
#include "engine/ui/Button.h"
#include "stashel/config/GlobalConfigManager.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/InitializeRequest.h"
#include "update/UpdateVersions.h"

namespace tazu {
namespace {
constexpr const char* kCacheVersionKey = "CacheVersion";
constexpr const char* kGetDevice = "getDevice";
}  // namespace

std::int64_t GameStart::GetSystemTime() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// 1. Survive scene loads: this object, and "Camera" with the launcher's canvas.
// 2. Online mode; the cache generation check; the dialogs end the application when declined.
// 3. The update panel (a saved one when usable) and the launch panel, the launch panel drawn on top.
// 4. File logging on, the start-up time line, the launch animation one frame later, the analytics host object.
void GameStart::Start() {
    const std::int64_t t0 = GetSystemTime();
    engine::Object::DontDestroyOnLoad(gameObject());
    stashel::Assets::OfflineMode = false;
    engine::GameObject* canvas = FindUICanvas();
    if (!canvas) return;
    uiCanvas = canvas;
    engine::Object::DontDestroyOnLoad(canvas->parent());
    ClearBundleCache();
    if (tempMessageBox) tempMessageBox->onExitGame = [this] { ExitApp(); };
    InitUpdateUI();
    if (!LoadingResouce || !ApplanchResouce) {
        engine::Debug::LogError("GameStart: the scene sets no update panel or launch panel template", this);
        return;
    }
    engine::GameObject* panel = engine::Instantiate(LoadingResouce.get(), canvas);
    updateUI = panel->AddComponent<AppHotUpdatePanel>();
    panel->SetActive(false);
    updateUI->Init();
    updateUI->SetFont(MediumFont);
    engine::GameObject* launch = engine::Instantiate(ApplanchResouce.get(), canvas);
    launchUI = launch->GetComponent<AppLanuchPanel>();
    if (!launchUI) {
        engine::Debug::LogError("GameStart: the launch panel template carries no AppLanuchPanel", this);
        return;
    }
    const std::int64_t t1 = GetSystemTime();
    Logger::SetIsOn(true);
    engine::Debug::LogError("##GameStar 初始化时间：" + std::to_string(t1 - t0), this);
    launch->SetActive(true);
    launch->SetAsLastSibling();
    StartCoroutine(DelayPlayLanuchAni());
    // The analytics SDK's main component joins this object with the analytics bridge.
    engine::GameObject::Create("PellionEngine")->AddComponent<engine::analytics::SdkComponent>();
}

void GameStart::ClearBundleCache() {
    if (engine::PlayerPrefs::HasKey(kCacheVersionKey) &&
        engine::PlayerPrefs::GetString(kCacheVersionKey) == CacheVersion) {
        engine::PlayerPrefs::Save();
        return;
    }
    if (!UpdateVersions::ClearAsync()) {
        // The old generation stays recorded, so the next start clears again.
        engine::Debug::LogError("GameStart: the downloaded resources were not cleared; the next start tries again", this);
        return;
    }
    engine::PlayerPrefs::SetString(kCacheVersionKey, CacheVersion);
    engine::PlayerPrefs::Save();
}

engine::Routine GameStart::DelayPlayLanuchAni() {
    co_await engine::NextFrame{};
    launchUI->PlayLanuchAni([this] { AppLaunchComplete(); });
}

void GameStart::AppLaunchComplete() {
    if (updateIsComplete) {
        OnComplete();
        return;
    }
    GetDeviceInfoAndStartHotUpdate();
    launchUI->gameObject()->SetActive(false);
    updateUI->gameObject()->SetActive(true);
    updateUI->PlayBGM();
}

void GameStart::GetDeviceInfoAndStartHotUpdate() {
    MobileAPI* api = MobileAPI::Instance();
    api->AddClientRespose(kGetDevice, [this](const std::string& data) { OnGetBaseInfo(data); });
    // A failure reply or none in time counts as a reply without a device record.
    api->AddClientFail(kGetDevice, [this](const std::string&) {
        if (!EndDeviceWait()) return;
        deviceFailed_ = true;
        engine::Debug::LogError(std::string(DeviceFailedLine), this);
    });
    waitingForDevice_ = true;
    StartCoroutine(DeviceTimeout());
    api->SendMessage(kGetDevice, "");
}

bool GameStart::EndDeviceWait() {
    if (!waitingForDevice_) return false;
    waitingForDevice_ = false;
    MobileAPI* api = MobileAPI::Instance();
    api->DelClientResponse(kGetDevice);
    api->onClientFail.erase(kGetDevice);
    return true;
}

engine::Routine GameStart::DeviceTimeout() {
    co_await engine::WaitForSeconds{deviceTimeout};
    if (!EndDeviceWait()) co_return;
    deviceFailed_ = true;
    engine::Debug::LogError(std::string(DeviceFailedLine) + ": no answer within " + std::to_string(deviceTimeout) + " s",
                            this);
}

void GameStart::OnGetBaseInfo(const std::string& text) {
    if (!EndDeviceWait()) return;
    const std::optional<AppDeviceRes> record = engine::ParseRecord<AppDeviceRes>(text);
    if (!record || !record->deviceInfo) {
        deviceFailed_ = true;
        engine::Debug::LogError(std::string(DeviceFailedLine), this);
        return;
    }
    stashel::GlobalConfigManager* config = stashel::GlobalConfigManager::Instance();
    config->Init(std::make_shared<stashel::HeaderMap>(record->deviceInfo->headerInfo()));
    config->Refresh();
    LogOnOff(*record->deviceInfo);
    StartCoroutine(UpdateResource(*record));
}

void GameStart::LogOnOff(const DeviceInfo&) { Logger::SetIsOn(true); }

engine::Routine GameStart::UpdateResource(AppDeviceRes record) {
    UpdateVersions* update = FindUpdateVersions();
    if (!update) co_return;
    update->onUpdateChanged = [this](AppUpdateState state, float progress, std::uint64_t downloaded,
                                     std::uint64_t total, float startTime) {
        OnUpdateVersionChanged(state, progress, downloaded, total, startTime);
    };
    if (update->tempMessageBox) update->tempMessageBox->onExitGame = [this] { ExitApp(); };
    update->InitUpdateSetting();
    co_await stashel::Assets::InitializeAsync();
    co_await GetResourcesInfoRequest(record);
    if (!info) co_return;
    updateUI->UpdateVersion(info->hotUpdateVersion);
    if (info->forceUpdate == 1) {
        ShowForceUpdatePanel();
        co_return;
    }
    update->SetInfo(info);
    update->OnStart();
}

void GameStart::OnUpdateVersionChanged(AppUpdateState state, float progress, std::uint64_t downloadedBytes,
                                       std::uint64_t totalBytes, float startTime) {
    switch (state) {
        case AppUpdateState::GetVersion: updateUI->OnGetVersion(progress); break;
        case AppUpdateState::DownloadingResource:
            updateUI->OnDownLoadResAndUpdateUI(progress, downloadedBytes, totalBytes, startTime);
            break;
        case AppUpdateState::CleanData: updateUI->OnCleanData(progress); break;
        case AppUpdateState::Complete:
            updateIsComplete = true;
            updateUI->OnFinished();
            AppUpdateResComplete();
            break;
        default: break;
    }
}

void GameStart::AppUpdateResComplete() {
    if (launchUI && launchUI->isLanuchFinsh()) OnComplete();
}

bool GameStart::CanBeNext() const { return launchUI && launchUI->isLanuchFinsh() && updateIsComplete; }

void GameStart::ShowForceUpdatePanel() {
    engine::Debug::Log("GameStart: an application update is forced (forceUpdate 1): the force-update panel is shown "
                       "and the start goes no further",
                       this);
    if (!ForceUpdatePanelResource) {
        engine::Debug::LogError("GameStart: the scene sets no force-update panel template", this);
        return;
    }
    engine::GameObject* panel = engine::Instantiate(ForceUpdatePanelResource.get(), uiCanvas.get());
    panel->SetAsLastSibling();
    panel->SetActive(true);
    forceUpdateShown_ = true;
    engine::GameObject* confirm = panel->FindChild("Panel/Bottom/Confirm");
    auto* button = confirm ? confirm->GetComponent<engine::Button>() : nullptr;
    if (!button) {
        engine::Debug::LogError("GameStart: the force-update panel has no button at \"Panel/Bottom/Confirm\"", this);
        return;
    }
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([this] { OnBtnExitGameClick(); });
}

void GameStart::OnBtnExitGameClick() { MobileAPI::Instance()->SendMessage("openNativeStore", ""); }

}  // namespace tazu
