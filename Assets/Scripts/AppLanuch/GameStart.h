#pragma once
// The boot driver: the component of the first scene that runs the whole start-up, from the launch animation through
// the device record, the hot-update information and the resource-version update to the game's entry module. This
// class is written in five files: GameStart.cpp (what the steps share, and the hot-update information request with
// its retries), GameStartBoot.cpp (the start-up order, the gate before the entry, the device record, the update
// routine and its reports, the force-update panel), GameStartEntry.cpp (metadata registration and the entry call),
// GameStartPanel.cpp (the update panel downloaded for the next start) and GameStartVideo.cpp (the intro video, for
// the game code and scene controls).
// Main thread only: every step runs in the frame loop, the waits as routines of this component.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Assets/Scripts/AppLanuch/AppDeviceRes.h"
#include "Assets/Scripts/AppLanuch/AppHotUpdatePanel.h"
#include "Assets/Scripts/AppLanuch/AppLanuchPanel.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/io/Json.h"
#include "engine/scene/Object.h"
#include "engine/Routine.h"
#include "stashel/core/Request.h"
#include "update/ABUpdateInfo.h"
#include "update/AppUpdateState.h"
#include "update/MessageBox.h"

namespace engine {
class TextAsset;
class WebRequest;
}

namespace tazu {

class UpdateVersions;

class GameStart : public engine::Component {
    ENGINE_COMPONENT(GameStart)
public:
    // Preference key of the saved update panel's file name.
    static constexpr std::string_view PanelTag = "hotUpdatePanelName";
    // Base libraries whose supplementary metadata is registered before the entry, in this order.
    static constexpr std::array<std::string_view, 3> AOTDllNames = {"mscorlib.dll", "System.dll", "System.Core.dll"};
    // Failed information requests in a row after which the player is asked whether to retry.
    static constexpr std::int32_t FailMax = 3;

    static constexpr std::string_view UuidMissingLine = "GetResourcesInfoRequest UUID Is Null";
    static constexpr std::string_view UnreachableQuestion = "网络不太顺畅，请检查网络设置";
    static constexpr std::string_view RetryQuestion = "获取热更信息失败，是否重试？";
    static constexpr std::string_view DeviceFailedLine = "AppLanuch Get Device Failed";
    static constexpr std::string_view MetadataPathFormat = "Assets/Arts/Reloom/BaseDlls/{0}.bytes";
    static constexpr std::string_view EntryModulePath = "Assets/Arts/Reloom/Dlls/HotDllDownload.bytes";
    static constexpr std::string_view EntryType = "HotDllDownload";
    static constexpr std::string_view EntryMethod = "LoadHotDll";
    static constexpr std::string_view PanelTemplateName = "AppHotUpdatePanel";

    // The configuration service's reply to the hot-update information request. Absent or null keys keep the
    // defaults; a missing "result" reads as 0; a null or absent "data" is no information. A value of another kind,
    // or a number that does not fit its field, refuses the whole reply.
    struct ResourcesInfo {
        std::int32_t result = 0;  // 0: accepted
        std::optional<ABUpdateInfo> data;
        std::string rmsg;  // not read
    };

    // Set in the scene.
    engine::Ref<engine::GameObject> ApplanchResouce;            // launch panel; its root carries AppLanuchPanel
    engine::Ref<engine::GameObject> ForceUpdatePanelResource;   // holds a button at "Panel/Bottom/Confirm"
    engine::Ref<engine::GameObject> LoadingResouce;             // update panel; a saved panel bundle may replace it
    std::string MediumFont;                                     // the font of the update panel's three texts
    engine::Ref<MessageBox> tempMessageBox;                     // the dialog that asks whether to retry
    std::string CacheVersion = "1.0.2";  // cache generation of the downloaded resources
    double deviceTimeout = 10;  // seconds of game time to wait for the host's device record
    double panelTimeout = 60;   // seconds the download of the next update panel may take
    std::uint64_t panelMaxBytes = 64ull << 20;  // a larger panel download is dropped

    // Made during the start-up.
    engine::Ref<AppLanuchPanel> launchUI;
    engine::Ref<AppHotUpdatePanel> updateUI;
    engine::Ref<engine::GameObject> uiCanvas;  // "Camera/Canvas", parent of the launcher's panels
    bool updateIsComplete = false;
    std::int32_t FailCount = 0;  // failed information requests in a row
    std::optional<ABUpdateInfo> info;  // the accepted hot-update information

    // ---- Start-up order, gate, device record, update routine ----

    // The whole start-up, once, when the scene starts.
    void Start() override;
    // Milliseconds since 1970-01-01 UTC.
    static std::int64_t GetSystemTime();
    // Clears the downloaded resources when the stored cache generation is not ours; the generation is stored only
    // after the clearing succeeded, so a failed one is tried again at the next start.
    void ClearBundleCache();
    engine::Routine DelayPlayLanuchAni();
    // The launch animation's end: enters the game if the update is complete, else asks for the device record.
    void AppLaunchComplete();
    void GetDeviceInfoAndStartHotUpdate();
    // The host's answer to "getDevice". No record, no device in it, a failure reply or no answer within
    // deviceTimeout: the error line DeviceFailedLine, and the start-up stops.
    void OnGetBaseInfo(const std::string& text);
    void LogOnOff(const DeviceInfo& device);
    engine::Routine UpdateResource(AppDeviceRes record);
    void OnUpdateVersionChanged(AppUpdateState state, float progress, std::uint64_t downloadedBytes,
                                std::uint64_t totalBytes, float startTime);
    void AppUpdateResComplete();
    bool CanBeNext() const;
    void ShowForceUpdatePanel();
    void OnBtnExitGameClick();

    // ---- Entry ----

    // Registers the base libraries' metadata and calls the entry module's entry, at most once per run and never
    // while the application is ending; then starts the download of the next update panel. Every failure leaves one
    // error line that names it and stops the sequence, but for a module type without the entry method: nothing is
    // called and the panel download still starts.
    void OnComplete();
    // Registers one library's metadata and logs the result code; false (after its error line) when the asset is
    // missing, which ends the entry sequence.
    static bool OnLoadAOTDllSuccess(const std::string& path, const engine::TextAsset* asset);
    // How far the start-up came, for the player's front-end: the entry sequence ran (once), and then whether it
    // stopped before the game's entry returned (a library or the module missing, no entry, an entry that failed);
    // or the start-up stopped at the device record or at the force-update panel.
    bool entered() const { return entered_; }
    bool entryFailed() const { return entryFailed_; }
    bool deviceFailed() const { return deviceFailed_; }
    bool forceUpdateShown() const { return forceUpdateShown_; }

    // ---- Downloadable update panel ----

    // The persistent data folder + "/TAZU/UpdatePanel/".
    static std::string PanelLocalPath();
    std::string GetNeedUpdatePanelName() const;
    bool IsNeedUpdateUI(std::string_view fileName) const;
    // The panel file's name in a panel address: the last segment of its path after percent-decoding. Only http and
    // https addresses count, and the name must be one plain segment (not empty, ".", "..", nor holding "/", "\\" or
    // NUL); otherwise nothing, with the reason in `error`.
    static std::optional<std::string> PanelFileName(std::string_view url, std::string* error = nullptr);
    // Whether a saved panel's template has the children and components that the update panel binds.
    static bool IsUsablePanel(const engine::GameObject& root, std::string* error = nullptr);
    // After the entry: downloads the panel of info.panelURL when its name is not the saved one, within panelTimeout
    // and panelMaxBytes, into the panel folder (emptied first; the file written atomically), then stores its name.
    engine::Routine SaveUpdateAssetBundle();
    // At start: the saved panel's template replaces LoadingResouce. A saved panel that is missing, does not open or
    // is not usable is forgotten (file and key) and the scene's template stays.
    void InitUpdateUI();

    // The first scene's inputs: the child "Canvas" of the active object "Camera", and the UpdateVersions component
    // of the active object "Stashel". Null, with an error line naming what is missing, when the scene lacks them.
    engine::GameObject* FindUICanvas() const;
    UpdateVersions* FindUpdateVersions() const;

    // The hot-update information request: attempts one after another until an answer is accepted (info is set) or
    // the player declines the retry dialog that follows every third failure in a row (info stays unset). Each
    // attempt's web request is released before the next attempt or the dialog.
    engine::Routine GetResourcesInfoRequest(AppDeviceRes record);
    // What an attempt leads to.
    enum class Next { Done, Retry, Ask };
    // Checks an answer's body: accepted (Done), or refused and counted as a failure.
    Next GetResourcesInfoSuccess(const std::string& text);
    // Counts a failure: another attempt at once (Retry), or the retry dialog after the third in a row (Ask).
    Next GetResourcesInfoFail(const std::string& text);
    // Shows the retry dialog, its question depending on whether the network is reachable, and returns the
    // player's answer: Success to try three more times.
    std::shared_ptr<stashel::Request> RetryGetResourcesInfoRequest();

    // Asks the host to end the application.
    void ExitApp();

    // ---- Intro video ----

    // Game time after which the intro video is played even when its player is not prepared yet.
    static constexpr double ShowVideoWaitSeconds = 2.0;
    // Starts DoShowVideo on this component. Also callable by name ("ShowVideo").
    void ShowVideo();
    // Starts the intro video (VideoTools::DoShowVideo) and plays it from its first frame as soon as its player is
    // prepared, or after ShowVideoWaitSeconds; ends without playing when there is no player.
    engine::Routine DoShowVideo();
    bool CallMethod(std::string_view method, const std::string& argument) override;

    const engine::FieldTable* Fields() const override;

private:
    // Notes that the entry sequence stopped before the game's entry returned.
    void StopEntry();
    // Ends the wait for the device record: the reply came, failed or timed out. False when it had ended before.
    bool EndDeviceWait();
    engine::Routine DeviceTimeout();
    // Forgets the saved panel: its file and its key.
    void ForgetSavedPanel(const std::string& filePath);

    bool entered_ = false;        // the entry sequence ran
    bool entryFailed_ = false;    // and stopped before the game's entry returned
    bool deviceFailed_ = false;
    bool forceUpdateShown_ = false;
    bool waitingForDevice_ = false;

    // The information request of one attempt, addressed and with its headers, not sent yet.
    std::unique_ptr<engine::WebRequest> MakeResourcesInfoRequest(const AppDeviceRes& record);
};

void from_json(const engine::Json& json, GameStart::ResourcesInfo& reply);

}  // namespace tazu
