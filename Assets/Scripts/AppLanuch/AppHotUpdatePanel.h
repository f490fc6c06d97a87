#pragma once
// The update panel: turns the resource-version update's progress reports into a version label, a line saying what
// happens, a line of download figures and a target for the progress bar, and plays the background sound once the
// launch animation is over. The boot driver adds it to its copy of the panel's template and calls Init.
// During a download the bar first climbs to a random level between 0.7 and 0.9, drawn once per panel; the download
// fraction then fills the rest of the bar above it. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "Assets/Scripts/AppLanuch/ProgressSmooth.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

namespace tazu {

class AppHotUpdatePanel : public engine::Component {
    ENGINE_COMPONENT(AppHotUpdatePanel)
public:
    static constexpr std::string_view LoadingText = "加载中...";
    static constexpr std::string_view GetVersionText = "获取版本信息";
    static constexpr std::string_view DownloadingText = "更新过程中请不要关闭游戏";
    static constexpr std::string_view DownloadInfoFormat = "游戏资源更新中[{0:N0}MB / {1:N0}MB] 速度:{2:N0}KB/S";
    static constexpr std::string_view CleanDataText = "解压中，请不要关闭游戏";

    // Bound by Init from the panel's children.
    engine::Ref<engine::Text> versionLabel;      // "UIContainer/Version"
    engine::Ref<engine::Text> Txt_DownLoadDesc;  // "UIContainer/Desc"
    engine::Ref<engine::Text> Txt_DownLoadInfo;  // "UIContainer/DownloadInfo"
    engine::Ref<engine::GameObject> LoadingSound;  // "loadSound", a root of its own once Init has run
    engine::Ref<ProgressSmooth> progressSmooth;  // "UIContainer/Progress"
    engine::Ref<engine::GameObject> logo;        // "UIContainer/Logo"

    float randomProgressBase = -1;  // the level the bar climbs to first; negative: not drawn yet
    float currentProgress = 0;      // how far up that level the climb is; never decreases
    float baseAccelerationSpeed = 0.05f;

    // Binds the children, resets the bar, detaches the sound object (it survives scene loads on its own) and shows
    // "加载中...". A missing child is logged; what needs it then does nothing.
    void Init();
    void SetFont(const std::string& font);
    // Activates the sound object, whose audio starts as it becomes active; nothing when the panel has none.
    void PlayBGM();
    // "v " and the version; an empty version leaves the label as it was.
    void UpdateVersion(std::string_view version);

    void OnGetVersion(float progress);
    void OnDownLoadResAndUpdateUI(float progress, std::uint64_t downloadedBytes, std::uint64_t totalBytes,
                                  float startTime);
    void OnCleanData(float progress);
    void OnFinished();

private:
    // The child at `path`, or the component T on it; null, with an error line, when missing.
    engine::GameObject* Child(const char* path);
    template <class T>
    T* Bind(const char* path);
    void HeadFor(float target);
};

}  // namespace tazu
