#pragma once
// The boot driver: the component of the first scene that runs the whole start-up, from the launch animation through
// the device record, the hot-update information and the resource-version update to the game's entry module. This
// file holds what the start-up's steps share (the scene's inputs, the panels made at start, the accepted hot-update
// information) and the hot-update information request with its retries.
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
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Json.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "stashel/core/Request.h"
#include "update/ABUpdateInfo.h"
#include "update/MessageBox.h"

namespace engine {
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

    // The configuration service's reply to the hot-update information request. Absent keys keep the defaults;
    // a missing "result" reads as 0; a null or absent "data" is no information.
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

    // Made during the start-up.
    engine::Ref<AppLanuchPanel> launchUI;
    engine::Ref<AppHotUpdatePanel> updateUI;
    engine::Ref<engine::GameObject> uiCanvas;  // "Camera/Canvas", parent of the launcher's panels
    bool updateIsComplete = false;
    std::int32_t FailCount = 0;  // failed information requests in a row
    std::optional<ABUpdateInfo> info;  // the accepted hot-update information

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

    const engine::FieldTable* Fields() const override;

private:
    // The information request of one attempt, addressed and with its headers, not sent yet.
    std::unique_ptr<engine::WebRequest> MakeResourcesInfoRequest(const AppDeviceRes& record);
};

void from_json(const engine::Json& json, GameStart::ResourcesInfo& reply);

}  // namespace tazu
