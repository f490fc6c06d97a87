#pragma once
// Brings the resources that the start-up needs up to the published version: fetches the published version set,
// downloads what the pack "BuildInPack" and the assets under "sonvar" lack, saves the new set as "versions.json"
// in the download folder, then deletes the files that only the old set listed. Every step is reported through
// onUpdateChanged. A component of the first scene's object "Stashel"; main thread only.
//
// The order makes the update safe against the process being killed at any moment: the new set is saved only once
// every file it needs is downloaded and verified, so the next start always finds a complete set, the old one or the
// new one. Until then the old set keeps its files, but for a file kept under a plain name that the new set changed:
// the download replaces that one, and for the old set it then counts as not downloaded, never as its own. The names
// of the files that only the old set lists are kept, crash-safe, from before the save until they are deleted, so
// that the next start finishes a clean-up that a kill cut short, or the one left to it when nothing was missing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/Routine.h"
#include "stashel/versions/Versions.h"
#include "update/ABUpdateInfo.h"
#include "update/AppUpdateState.h"
#include "update/MessageBox.h"

namespace stashel {
class DownloadRequest;
class RemoveRequest;
}  // namespace stashel

namespace tazu {

class UpdateVersions : public engine::Component {
    ENGINE_COMPONENT(UpdateVersions)
public:
    // One progress report: state, progress, downloaded bytes, total bytes, game time at which the download began.
    using UpdateChanged = std::function<void(AppUpdateState state, float progress, std::uint64_t downloadedBytes,
                                             std::uint64_t totalBytes, float startTime)>;

    static constexpr std::string_view RetryText = "下载失败，是否重试？";
    static constexpr std::string_view OutOfMemoryText =
        "手机内存已不足，无法完成更新。 请及时前往设置清理缓存，确保您在游戏中的正常体验。";

    // Set in the scene.
    engine::Ref<MessageBox> tempMessageBox;  // the retry dialog after a failed download
    engine::Ref<MessageBox> exitMessageBox;  // the notice when the device is out of memory
    bool fastVerifyMode = true;              // not consulted
    bool simulationMode = true;              // not consulted: the update always works online
    bool offlineMode = false;                // not consulted
    std::string baseUpdateURL = "http://127.0.0.1:8080";

    // Set by the boot driver; reports are skipped while it is empty.
    UpdateChanged onUpdateChanged;

    // Working state.
    std::shared_ptr<stashel::DownloadRequest> _downloadAsync;
    std::shared_ptr<stashel::Versions> versions;  // the set fetched in this run
    std::optional<ABUpdateInfo> info;

    // Switches the asset system to online work and composes its update-information address.
    void InitUpdateSetting();
    // Takes the hot-update information; nothing when there is none.
    void SetInfo(const std::optional<ABUpdateInfo>& _info);
    void OnStart();

    engine::Routine Updating();
    engine::Routine Downloading();
    // Deletes the files of these names from the download folder, reporting its progress.
    engine::Routine Clearing(std::vector<std::string> names);

    // Deletes the whole download folder, before it returns; false (after an error line) when some of it stays.
    static bool ClearAsync();

    const engine::FieldTable* Fields() const override;

private:
    void Report(AppUpdateState state, float progress, std::uint64_t downloadedBytes = 0,
                std::uint64_t totalBytes = 0, float startTime = 0);
    // Saves the fetched set as the download folder's "versions.json"; false when it could not be written.
    bool SaveVersions();
    // The same, with the names of the files it replaces listed for their clean-up first (ReplacedFiles), and taken
    // off the list again when the set could not be saved.
    bool SaveReplacing(const std::vector<std::string>& replaced);
    // The names of the files that the current set lists and the fetched one does not use.
    std::vector<std::string> ReplacedNames() const;
    // The removal of the files of these names (a name that would leave the download folder is left alone).
    static std::shared_ptr<stashel::RemoveRequest> MakeRemoval(const std::vector<std::string>& names);
};

}  // namespace tazu
