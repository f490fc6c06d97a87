#include "stashel/versions/VersionsRequest.h"

#include <algorithm>
#include <filesystem>

#include "engine/io/DataFolders.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/Logger.h"
#include "stashel/core/SafeName.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"

namespace fs = std::filesystem;

namespace stashel {
namespace {

constexpr float kHeaderShare = 0.3f;

// Version requests that have started and not ended, oldest first, in the asset system's runtime.
struct VersionsState {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Versions;
    std::vector<std::shared_ptr<VersionsRequest>> requests;
};

// The registered content of a file that this request fetches anew: a stale local copy, even one of the right
// name, is never continued into a corrupt file. A content registered by an earlier request may still expect an
// older hash and size; the running version request is its only user, so it takes the current ones.
std::shared_ptr<DownloadContent> FreshContent(const std::string& url, const std::optional<std::string>& savePath,
                                              const std::string& hash, std::uint64_t size) {
    auto content = DownloadContent::Get(url, savePath.value_or(""), hash, size, true);
    content->hash = hash;
    content->size = size;
    content->Clear();
    // A folder in the file's place is damage (nothing of ours makes one there), and it would fail every fetch of
    // the file, start after start: it goes too. Looked at without following a link, so it is one of ours.
    if (const auto status = engine::DataFolders::Status(content->savePath); status && S_ISDIR(status->st_mode)) {
        std::error_code ec;
        fs::remove_all(content->savePath, ec);
    }
    const auto name = VerifiedFiles::NameOf(content->savePath);  // a manifest; the version file is elsewhere
    content->plainName = name && VerifiedFiles::Tracks(*name, hash);
    return content;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether the file is the listed manifest, by the rule that decided it was present: its size under the fast check
// (as far as the size can be trusted, Assets::TrustsLength), its hash without it; an entry listed without a hash by
// its size alone.
bool MatchesEntry(const std::string& path, const Version& entry) {
    if (!entry.hash.empty() && !Assets::FastVerifyMode) return Utility::ComputeHash(path) == entry.hash;
    std::error_code ec;
    if (fs::file_size(path, ec) == entry.size && !ec) return Assets::TrustsLength(entry.file, path, entry.hash);
    return !entry.hash.empty() && Utility::ComputeHash(path) == entry.hash;
}

}  // namespace

std::vector<std::shared_ptr<VersionsRequest>>& VersionsRequest::AllRequests() {
    return Runtime::Area<VersionsState>().requests;
}

void VersionsRequest::OnStart() {
    AllRequests().push_back(std::static_pointer_cast<VersionsRequest>(shared_from_this()));
    if (Assets::SimulationMode || Assets::OfflineMode) {
        SetResult(Result::Success);
        return;
    }
    if (url.empty()) url = Assets::GetDownloadURL(Versions::Filename);
    _step = Step::DownloadHeader;
    if (AllRequests().front().get() == this) StartHeader();
}

void VersionsRequest::OnUpdated() {
    // Of several live version requests only the one started first works; the others have not begun at all.
    if (AllRequests().empty() || AllRequests().front().get() != this) return;
    if (!started_) StartHeader();
    switch (_step) {
        case Step::DownloadHeader: UpdateHeader(); break;
        case Step::DownloadContents: UpdateContents(); break;
        case Step::LoadContents: UpdateLoading(); break;
    }
}

void VersionsRequest::OnCompleted() {
    readerScope_.reset();
    auto& all = AllRequests();
    std::erase_if(all, [this](const auto& request) { return request.get() == this; });
    // A request cancelled by its caller leaves no transfer behind to write into the files of the next one.
    if (_downloadContent && !_downloadContent->isDone()) _downloadContent->Cancel();
    if (_contents && !_contents->isDone()) _contents->Cancel();
}

void VersionsRequest::StartHeader() {
    started_ = true;
    auto content = FreshContent(url, Assets::GetTemporaryCachePath(Versions::Filename), hash, size);
    _downloadContent = Downloader::DownloadAsync(content);
}

void VersionsRequest::UpdateHeader() {
    progress = kHeaderShare * _downloadContent->progress;
    if (!_downloadContent->isDone()) return;
    if (_downloadContent->result != DownloadRequest::Result::Success) return Fail(_downloadContent->error());

    const std::string savePath = _downloadContent->content->savePath;
    if (!hash.empty()) {
        const std::string actual = Utility::ComputeHash(savePath);
        if (actual != hash) return Fail("download hash " + actual + " mismatch " + hash + " ");
    }
    std::string error;
    auto record = Utility::TryLoadFromFile<Versions>(savePath, &error);
    if (!record) return Fail(error.empty() ? "File not exist." : "Failed to read versions: " + error);
    fetched_ = std::make_shared<Versions>(std::move(*record));
    DownloadMissingManifests();
}

void VersionsRequest::DownloadMissingManifests() {
    // A missing file is fetched also for an entry listed without a hash, which the download test alone would take
    // as present.
    std::vector<std::shared_ptr<Version>> missing;
    for (const auto& entry : fetched_->data) {
        const auto path = Assets::GetDownloadDataPath(entry->file);
        if (!path || !IsFile(*path) || !Assets::IsDownloaded(*entry)) missing.push_back(entry);
    }
    if (missing.empty()) return QueueEveryEntry();

    _contents = DownloadContentRequestBatch::Create();
    for (const auto& entry : missing)
        _contents->AddContent(FreshContent(Assets::GetDownloadURL(entry->file),
                                           Assets::GetDownloadDataPath(entry->file), entry->hash, entry->size));
    _contents->SendRequest();
    _step = Step::DownloadContents;
}

void VersionsRequest::UpdateContents() {
    progress = kHeaderShare + (1 - kHeaderShare) * _contents->progress;
    if (!_contents->isDone()) return;
    const auto result = _contents->result.load();
    if (result == DownloadRequest::Result::Success) return QueueEveryEntry();
    const std::string error = _contents->error();
    if (result != DownloadRequest::Result::Failed) return Fail(error);  // cancelled: nothing to retry

    Logger::W("Failed to download versions with error " + error + ".");
    if (_retryTimes > Downloader::MaxRetryTimes) return Fail(error);
    _contents->Retry();
    ++_retryTimes;
}

void VersionsRequest::QueueEveryEntry() {
    queue.assign(fetched_->data.begin(), fetched_->data.end());
    _step = Step::LoadContents;
}

void VersionsRequest::UpdateLoading() {
    // One parser for the whole run of manifest reads, across frames; freed when the request completes.
    if (!readerScope_) readerScope_.emplace();
    while (!queue.empty()) {
        auto entry = queue.front();
        queue.pop_front();
        if (!LoadManifest(*entry)) return;
        if (Scheduler::Busy()) return;
    }
    versions = std::move(fetched_);
    SetResult(Result::Success);
}

bool VersionsRequest::LoadManifest(Version& entry) {
    std::shared_ptr<Version> current;
    if (Assets::Versions.TryGetVersion(entry.build, current) && current->hash == entry.hash && current->manifest) {
        entry.manifest = current->manifest;  // unchanged: shared, not read again
        return true;
    }
    const std::string name = SafeName::Printable(entry.file);
    const auto path = Assets::GetDownloadDataPath(entry.file);
    // Never an empty manifest in place of one that is not there or not the published one: the update would act
    // on it and delete the group's files.
    std::string error;
    std::optional<std::shared_ptr<Manifest>> manifest;
    if (!path || !IsFile(*path))
        error = "Manifest " + name + " is missing.";
    else if (!MatchesEntry(*path, entry))
        error = "Manifest " + name + " does not match its size or hash.";
    else if (!(manifest = Utility::TryLoadFromFile<Manifest>(*path, &error)))
        error = "Manifest " + name + " does not parse: " + error;
    if (!manifest) {
        Fail(std::move(error));
        return false;
    }
    (*manifest)->build = entry.build;
    (*manifest)->name = entry.file;
    entry.manifest = std::move(*manifest);
    return true;
}

void VersionsRequest::Fail(std::string error) {
    fetched_.reset();
    versions.reset();
    queue.clear();
    SetResult(Result::Failed, std::move(error));
}

}  // namespace stashel
