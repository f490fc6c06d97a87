#include "Assets/Scripts/AppLanuch/AppHotUpdatePanel.h"

#include <algorithm>
#include <array>

#include "Assets/Scripts/AppLanuch/LanuchLocalizationUtil.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/Random.h"
#include "engine/Time.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<AppHotUpdatePanel> registration;

constexpr float kBytesPerMegabyte = 1048576.0f;
constexpr float kBytesPerKilobyte = 1024.0f;
}  // namespace

engine::GameObject* AppHotUpdatePanel::Child(const char* path) {
    engine::GameObject* child = gameObject()->FindChild(path);
    if (!child)
        engine::Debug::LogError("AppHotUpdatePanel: " + gameObject()->name + " has no child \"" + path + "\"", this);
    return child;
}

template <class T>
T* AppHotUpdatePanel::Bind(const char* path) {
    engine::GameObject* child = Child(path);
    T* found = child ? child->GetComponent<T>() : nullptr;
    if (child && !found)
        engine::Debug::LogError("AppHotUpdatePanel: \"" + std::string(path) + "\" has no " + std::string(T::kTypeName),
                                this);
    return found;
}

void AppHotUpdatePanel::Init() {
    versionLabel = Bind<engine::Text>("UIContainer/Version");
    Txt_DownLoadDesc = Bind<engine::Text>("UIContainer/Desc");
    Txt_DownLoadInfo = Bind<engine::Text>("UIContainer/DownloadInfo");
    LoadingSound = Child("loadSound");
    progressSmooth = Bind<ProgressSmooth>("UIContainer/Progress");
    logo = Child("UIContainer/Logo");
    if (progressSmooth) progressSmooth->ResetFlag();
    if (LoadingSound) {
        LoadingSound->SetParent(nullptr);
        engine::Object::DontDestroyOnLoad(LoadingSound.get());
    }
    randomProgressBase = -1;
    currentProgress = 0;
    LanuchLocalizationUtil::SetLocalText(Txt_DownLoadDesc.get(), std::string(LoadingText));
}

void AppHotUpdatePanel::SetFont(const std::string& font) {
    for (engine::Text* label : {versionLabel.get(), Txt_DownLoadDesc.get(), Txt_DownLoadInfo.get()})
        if (label) label->font = font;
}

void AppHotUpdatePanel::PlayBGM() {
    if (LoadingSound) LoadingSound->SetActive(true);
}

void AppHotUpdatePanel::UpdateVersion(std::string_view version) {
    if (version.empty() || !versionLabel) return;
    versionLabel->text = "v " + std::string(version);
}

void AppHotUpdatePanel::HeadFor(float target) {
    if (progressSmooth) progressSmooth->SetValue(target, 1);
}

void AppHotUpdatePanel::OnGetVersion(float progress) {
    LanuchLocalizationUtil::SetLocalText(Txt_DownLoadDesc.get(), std::string(GetVersionText));
    if (Txt_DownLoadInfo) Txt_DownLoadInfo->text.clear();
    HeadFor(progress);
}

// 1. A report at progress 0 (nothing downloaded yet) starts the bar again from 0.
// 2. The base level is drawn at the first report of the panel's life.
// 3. The climb moves c toward the base by a share of the distance left, never past it.
// 4. The bar heads for c plus the download fraction of what lies above c (at least the bare fraction).
// 5. The figures line: megabytes so far and in all, and the speed since the download began.
void AppHotUpdatePanel::OnDownLoadResAndUpdateUI(float progress, std::uint64_t downloadedBytes,
                                                 std::uint64_t totalBytes, float startTime) {
    LanuchLocalizationUtil::SetLocalText(Txt_DownLoadDesc.get(), std::string(DownloadingText));
    if (progress == 0 && progressSmooth) progressSmooth->ResetFlag();
    if (randomProgressBase < 0) randomProgressBase = engine::Random::Range(0.7f, 0.9f);
    const float base = randomProgressBase;
    float c = currentProgress;
    if (c < base) {
        c = std::min(c + ((base - c) * 2 + 1) * baseAccelerationSpeed, base);
        currentProgress = c;
    }
    const float downloaded = static_cast<float>(downloadedBytes);
    const float total = static_cast<float>(totalBytes);
    float target = c;
    if (totalBytes != 0) {
        const float a = downloaded / total;
        target = std::max(c + a * (1 - c), a);
    }
    HeadFor(target);

    // In the frame in which the download began no time has passed: the speed is 0 then, not a division by zero.
    const float elapsed = static_cast<float>(engine::Time::time()) - startTime;
    const float speed = elapsed > 0 ? (downloaded / kBytesPerKilobyte) / elapsed : 0;
    const std::array<engine::FormatArg, 3> figures{downloaded / kBytesPerMegabyte, total / kBytesPerMegabyte, speed};
    LanuchLocalizationUtil::SetLocalText(Txt_DownLoadInfo.get(), std::string(DownloadInfoFormat), figures);
}

void AppHotUpdatePanel::OnCleanData(float progress) {
    LanuchLocalizationUtil::SetLocalText(Txt_DownLoadDesc.get(), std::string(CleanDataText));
    if (Txt_DownLoadInfo) Txt_DownLoadInfo->text.clear();
    HeadFor(progress);
}

void AppHotUpdatePanel::OnFinished() {
    if (Txt_DownLoadDesc) Txt_DownLoadDesc->text.clear();
    if (Txt_DownLoadInfo) Txt_DownLoadInfo->text.clear();
    HeadFor(1);
}

}  // namespace tazu
