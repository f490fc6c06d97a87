#include "update/UpdateVersions.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/Application.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/Time.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/DownloadRequest.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/GetDownloadSizeRequest.h"
#include "stashel/versions/RemoveRequest.h"
#include "stashel/versions/ReplacedFiles.h"
#include "stashel/versions/UpdateInfo.h"
#include "stashel/versions/VersionsRequest.h"

namespace fs = std::filesystem;
using stashel::Assets;

namespace tazu {
namespace {

const engine::ComponentRegistration<UpdateVersions> registration;

// The paths whose files the start-up needs before it goes on; everything else is fetched when first loaded.
const std::vector<std::string> kStartupPaths{"BuildInPack", "sonvar"};

// Downloaded of total; nothing is downloaded yet while nothing is expected.
float DownloadProgress(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0) return 0;
    return static_cast<float>(downloaded) / static_cast<float>(total);
}

// One error line for each file of a failed download that did not arrive: its address, where it was to be saved and
// the transfer's reason, which the download's own error (a count) does not tell.
void LogFailedFiles(const stashel::DownloadRequest& download) {
    const auto* batch = dynamic_cast<const stashel::DownloadContentRequestBatch*>(&download);
    if (!batch) return;
    for (const auto& transfer : batch->working) {
        if (transfer->result != stashel::DownloadRequest::Result::Failed &&
            transfer->result != stashel::DownloadRequest::Result::Cancelled)
            continue;
        const std::string url = transfer->content ? transfer->content->url : std::string();
        const std::string path = transfer->content ? transfer->content->savePath : std::string();
        engine::Debug::LogError("UpdateVersions: " + url + " was not downloaded to \"" + path + "\": " +
                                transfer->error());
    }
}

// Removed of the files to remove. The removal counts its files when it starts: before that nothing is removed
// yet, and a removal of no files is all done.
float RemovalProgress(const stashel::RemoveRequest& removal) {
    if (removal.max == 0) return removal.files.empty() ? 1.0f : 0.0f;
    return static_cast<float>(removal.current()) / static_cast<float>(removal.max);
}

}  // namespace

const engine::FieldTable* UpdateVersions::Fields() const {
    using engine::MakeField;
    static const engine::FieldTable table{{MakeField("tempMessageBox", &UpdateVersions::tempMessageBox),
                                           MakeField("exitMessageBox", &UpdateVersions::exitMessageBox),
                                           MakeField("fastVerifyMode", &UpdateVersions::fastVerifyMode),
                                           MakeField("simulationMode", &UpdateVersions::simulationMode),
                                           MakeField("offlineMode", &UpdateVersions::offlineMode),
                                           MakeField("baseUpdateURL", &UpdateVersions::baseUpdateURL)}};
    return &table;
}

void UpdateVersions::InitUpdateSetting() {
    Assets::SimulationMode = false;
    Assets::OfflineMode = false;
    stashel::Downloader::SimulationMode = false;
    Assets::UpdateURL = baseUpdateURL + "/" + std::string(stashel::PlatformName(Assets::Platform())) + "/" +
                        std::string(stashel::UpdateInfo::Filename);
}

void UpdateVersions::SetInfo(const std::optional<ABUpdateInfo>& _info) {
    if (!_info) return;
    info = _info;
    Assets::DownloadURL = info->downloadURL;
    Assets::HotUpdateVersion = info->hotUpdateVersion;
}

void UpdateVersions::OnStart() { StartCoroutine(Updating()); }

void UpdateVersions::Report(AppUpdateState state, float progress, std::uint64_t downloadedBytes,
                            std::uint64_t totalBytes, float startTime) {
    // A copy, so that a receiver may replace the callback while it runs.
    if (UpdateChanged receiver = onUpdateChanged) receiver(state, progress, downloadedBytes, totalBytes, startTime);
}

engine::Routine UpdateVersions::Updating() {
    if (!info) {
        engine::Debug::LogError("UpdateVersions info is Null");
        Report(AppUpdateState::Complete, 1);
        co_return;
    }
    auto fetch = Assets::GetVersionsAsync(info->file, info->hash, info->size);
    while (!fetch->isDone()) {
        Report(AppUpdateState::GetVersion, fetch->progress);
        co_await engine::NextFrame{};
    }
    versions = fetch->versions;
    if (versions)
        engine::Debug::Log("Quav Versions :" + std::to_string(versions->timestamp) +
                           ", AssetsVersionTimeStamp:" + std::to_string(Assets::Versions.timestamp));
    else {
        engine::Debug::LogError("Quav Versions is Download Error");
        if (fetch->error) engine::Debug::LogError("UpdateVersions: " + *fetch->error);
    }
    Report(AppUpdateState::GetVersion, 1);
    // The update never goes back to an older set, nor redoes the current one.
    if (!versions || versions->timestamp <= Assets::Versions.timestamp) {
        Report(AppUpdateState::Complete, 1);
        co_return;
    }

    auto size = Assets::GetDownloadSizeAsync(*versions, kStartupPaths);
    co_await size;
    if (size->downloadSize == 0) {
        // Takes effect at the next start, which then also deletes what only the old set lists; this run keeps the
        // set it has, with all its files.
        SaveReplacing(ReplacedNames());
        Report(AppUpdateState::Complete, 1);
        co_return;
    }

    Report(AppUpdateState::DownloadingResource, 0);
    engine::Debug::Log("Quav downloadSize :" + stashel::Utility::FormatBytes(size->downloadSize));
    _downloadAsync = size->DownloadAsync();
    co_await Downloading();
    Report(AppUpdateState::DownloadingResource, 1);
    if (_downloadAsync->result != stashel::DownloadRequest::Result::Success) {
        // The player declined the retry; the dialog's exit action has asked the host to end the application.
        // Nothing is reported as complete, so that nothing enters the game on a half-downloaded set.
        engine::Application::Quit();
        co_return;
    }

    // The new set is saved before anything the old set lists is deleted: a start after a kill at any point then
    // finds the old set with all its files, or the new set with all of its own. The old set's own files stay
    // listed from before the save until they are deleted, so a clean-up that a kill cuts short is finished at the
    // next start.
    const std::vector<std::string> replaced = ReplacedNames();
    const bool saved = SaveReplacing(replaced);
    Report(AppUpdateState::CleanData, 0);
    if (saved) {
        co_await Clearing(replaced);
        stashel::ReplacedFiles::Drop(replaced);
    }
    Report(AppUpdateState::CleanData, 1);
    Assets::Versions = *versions;
    Report(AppUpdateState::Complete, 1);
}

engine::Routine UpdateVersions::Downloading() {
    const float startTime = static_cast<float>(engine::Time::time());
    auto download = _downloadAsync;
    while (true) {
        if (download->result == stashel::DownloadRequest::Result::Success) co_return;
        std::uint64_t downloaded = download->downloadedBytes, total = download->downloadSize;
        Report(AppUpdateState::DownloadingResource, DownloadProgress(downloaded, total), downloaded, total, startTime);
        co_await engine::NextFrame{};

        std::string error = download->error();
        if (!download->isDone() || error.empty()) continue;
        if (download->result == stashel::DownloadRequest::Result::Success) co_return;
        LogFailedFiles(*download);
        if (error.find("System out of memory") != std::string::npos) {
            // Whatever the answer, the application ends; until it has, the notice comes back.
            auto notice = MessageBox::Show(exitMessageBox.get(), std::string(OutOfMemoryText));
            co_await notice;
            engine::Application::Quit();
            continue;
        }
        auto answer = MessageBox::Show(tempMessageBox.get(), std::string(RetryText));
        co_await answer;
        if (answer->result != stashel::Request::Result::Success) co_return;
        download->Retry();
    }
}

engine::Routine UpdateVersions::Clearing(std::vector<std::string> names) {
    auto removal = MakeRemoval(names);
    removal->SendRequest();
    while (!removal->isDone()) {
        Report(AppUpdateState::CleanData, RemovalProgress(*removal));
        co_await engine::NextFrame{};
    }
}

std::vector<std::string> UpdateVersions::ReplacedNames() const {
    const std::unordered_set<std::string> inUse = stashel::ReplacedFiles::FilesOf(*versions);
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        if (!inUse.contains(std::string(name))) names.emplace_back(name);
    };
    for (const auto& entry : Assets::Versions.data) {
        add(entry->file);
        if (entry->manifest)
            for (const auto& bundle : entry->manifest->bundles) add(bundle.nameWithAppendHash);
    }
    return names;
}

std::shared_ptr<stashel::RemoveRequest> UpdateVersions::MakeRemoval(const std::vector<std::string>& names) {
    auto removal = std::make_shared<stashel::RemoveRequest>();
    // A name that would leave the download folder gives no path and is left alone.
    for (const std::string& name : names)
        if (auto path = Assets::GetDownloadDataPath(name)) removal->files.push_back(std::move(*path));
    return removal;
}

bool UpdateVersions::SaveReplacing(const std::vector<std::string>& replaced) {
    if (std::string why; !stashel::ReplacedFiles::Keep(replaced, &why))
        engine::Debug::LogError("UpdateVersions: the old files could not be listed for their clean-up: " + why);
    if (SaveVersions()) return true;
    stashel::ReplacedFiles::Drop(replaced);  // the old set stays the chosen one: none of its files is to go
    return false;
}

bool UpdateVersions::SaveVersions() {
    auto path = Assets::GetDownloadDataPath(stashel::Versions::Filename);
    if (path && versions->Save(*path)) return true;
    engine::Debug::LogError("UpdateVersions: the new version set could not be saved; the old files are kept");
    return false;
}

bool UpdateVersions::ClearAsync() {
    engine::Debug::Log("Clear BundleCache");
    const std::string& folder = Assets::DownloadDataPath();
    std::error_code error;
    if (!fs::exists(folder, error)) return !error;
    fs::remove_all(folder, error);
    if (!error) return true;
    engine::Debug::LogError("Clear BundleCache: " + folder + ": " + error.message());
    return false;
}

}  // namespace tazu
