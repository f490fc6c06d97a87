#include "stashel/versions/InitializeRequestHandlerRuntime.h"

#include <algorithm>

#include "engine/Application.h"
#include "stashel/core/SafeName.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/RemoveRequest.h"
#include "stashel/versions/ReplacedFiles.h"

namespace stashel {
namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The packed files read here have fixed names, which the path functions never refuse.
std::string PackedAddress(std::string_view filename) { return Assets::GetPlayerDataURl(filename).value_or(""); }

// The packed content is expected to hold valid files; one that does not parse ends the request with the reason,
// since nothing can be initialised without the list and the set.
template <class T>
std::optional<T> ParseOrFail(Request& request, const std::string& url, const std::string& text) {
    std::string reason;
    auto record = JsonFormat<T>::Parse(text, reason);
    if (!record) request.SetResult(Request::Result::Failed, url + " does not parse: " + reason);
    return record;
}

}  // namespace

std::unique_ptr<InitializeRequestHandler> InitializeRequestHandlerRuntime::CreateInstance(InitializeRequest& request) {
    return std::make_unique<InitializeRequestHandlerRuntime>(request);
}

void InitializeRequestHandlerRuntime::OnStart() {
    if (engine::Application::isEditor() && Assets::OfflineMode) {
        // The editor keeps the version set of its last content build apart from the bundles.
        Read(ReplaceAll(PackedAddress(Versions::Filename), "/Bundles/", "/BundlesCache/"), Step::LoadVersionsHeader);
        return;
    }
    Read(Assets::GetTopPlayerDataURl(PlayerAssets::Filename).value_or(""), Step::LoadPlayerAssets);
}

void InitializeRequestHandlerRuntime::OnUpdated() {
    switch (_step) {
        case Step::LoadPlayerAssets: return LoadPlayerAssets();
        case Step::LoadVersionsHeader: return LoadVersionsHeader();
        case Step::LoadPlayerVersions: return LoadPlayerVersions();
        case Step::LoadVersionsContent: return LoadVersionsContent();
    }
}

// However the request ends (a cancel included), the reader's parser goes with it.
void InitializeRequestHandlerRuntime::OnCompleted() { readerScope_.reset(); }

void InitializeRequestHandlerRuntime::Read(const std::string& url, Step next) {
    _vantorWebRequest = engine::WebRequest::Get(url);
    _vantorWebRequest->SendWebRequest();
    _step = next;
}

std::optional<InitializeRequestHandlerRuntime::FinishedRead> InitializeRequestHandlerRuntime::TakeRead() {
    if (!_vantorWebRequest->isDone()) return std::nullopt;
    auto read = std::move(_vantorWebRequest);
    if (read->result() != engine::WebRequestResult::Success) {
        request.SetResult(Request::Result::Failed, read->url() + read->error());
        return std::nullopt;
    }
    return FinishedRead{read->url(), read->downloadHandler()->text()};
}

void InitializeRequestHandlerRuntime::LoadPlayerAssets() {
    auto read = TakeRead();
    if (!read) return;
    auto list = ParseOrFail<PlayerAssets>(request, read->url, read->text);
    if (!list) return;
    Assets::PlayerAssets = std::move(*list);
    // The downloader then takes build-in files for present.
    for (const PlayerAsset& asset : Assets::PlayerAssets.data)
        DownloadContent::Get(asset.key, "", "", 0, true)->status = DownloadContent::Status::Downloaded;
    Read(PackedAddress(Versions::Filename), Step::LoadVersionsHeader);
}

void InitializeRequestHandlerRuntime::LoadVersionsHeader() {
    auto read = TakeRead();
    if (!read) return;
    auto buildIn = ParseOrFail<Versions>(request, read->url, read->text);
    if (!buildIn) return;
    // The set is chosen before any copy, so only the manifests of the set that will be used are copied.
    _downloadVersions = Utility::LoadFromFile<Versions>(Assets::GetDownloadDataPath(Versions::Filename).value_or(""));
    if (_downloadVersions.timestamp > buildIn->timestamp) {
        chosen_ = _downloadVersions;
        CopyMissingManifests(*buildIn);
    } else {
        chosen_ = std::move(*buildIn);
        CopyMissingManifests(chosen_);
    }
}

// 1. Every entry of the chosen set whose manifest the download folder lacks needs a packed copy: its name must stay
//    in its folder, and the build-in set must list that file with the same hash, since a packed manifest of the
//    same name but other content would be loaded as the chosen one (and later reused for its hash).
// 2. Only when every entry passes are the copies started, so a refusal leaves no half-written copy behind.
void InitializeRequestHandlerRuntime::CopyMissingManifests(const Versions& packed) {
    struct Copy {
        std::string from, to;
        const Version* version;
    };
    std::vector<Copy> copies;
    for (const auto& version : chosen_.data) {
        if (Assets::IsDownloaded(*version)) continue;
        auto from = Assets::GetTopPlayerDataURl(version->file);
        auto to = Assets::GetDownloadDataPath(version->file);
        if (!from || !to) {
            request.SetResult(Request::Result::Failed, "Refused manifest name " + SafeName::Printable(version->file));
            return;
        }
        const bool listed = std::any_of(packed.data.begin(), packed.data.end(), [&](const auto& shipped) {
            return shipped->file == version->file && shipped->hash == version->hash;
        });
        if (!listed) {
            request.SetResult(Request::Result::Failed,
                              *from + "Not the listed manifest: no packed copy has the hash " +
                                                 SafeName::Printable(version->hash));
            return;
        }
        copies.push_back({std::move(*from), std::move(*to), version.get()});
    }
    // A manifest kept under a plain name is recorded as being written, so that a copy cut short, or another
    // version's file of the same length, is never taken for this one.
    for (const Copy& copy : copies) {
        std::string why;
        if (VerifiedFiles::Tracks(copy.version->file, copy.version->hash) &&
            !VerifiedFiles::Set(copy.version->file, {copy.version->hash, false}, &why)) {
            request.SetResult(Request::Result::Failed, std::move(why));
            return;
        }
    }
    for (Copy& copy : copies) {
        auto web = engine::WebRequest::Get(copy.from);
        web->SetDownloadHandler(std::make_unique<engine::DownloadHandlerFile>(copy.to));
        web->SendWebRequest();
        _requests.push_back(std::move(web));
    }
    _step = Step::LoadPlayerVersions;
}

void InitializeRequestHandlerRuntime::LoadPlayerVersions() {
    std::optional<std::string> failure;  // the last one of this update wins
    while (!_requests.empty() && _requests.front()->isDone()) {
        auto copy = std::move(_requests.front());
        _requests.erase(_requests.begin());
        if (copy->result() != engine::WebRequestResult::Success) failure = copy->url() + copy->error();
    }
    if (failure) {
        // The chosen set is not published: Assets::Versions never names a manifest that is not on disk.
        _requests.clear();
        request.SetResult(Request::Result::Failed, std::move(failure));
        return;
    }
    if (!_requests.empty()) return;
    _queue.assign(chosen_.data.begin(), chosen_.data.end());
    _step = Step::LoadVersionsContent;
}

void InitializeRequestHandlerRuntime::LoadVersionsContent() {
    // One parser for the whole run of manifest reads, across frames; freed once they are done.
    if (!readerScope_ && !_queue.empty()) readerScope_.emplace();
    while (!_queue.empty()) {
        std::shared_ptr<Version> version = std::move(_queue.front());
        _queue.pop_front();
        auto path = Assets::GetDownloadDataPath(version->file);
        auto manifest = path ? Utility::LoadFromFile<Manifest>(*path) : JsonFormat<Manifest>::Empty();
        manifest->build = version->build;
        manifest->name = version->file;
        version->manifest = std::move(manifest);
        if (Scheduler::Busy()) return;
    }
    readerScope_.reset();
    if (!FinishReplacedFiles()) return;
    Assets::Versions = std::move(chosen_);
    request.SetResult(Request::Result::Success);
}

// 1. Take the names that an update left listed (their clean-up was cut short, or left to this start).
// 2. Delete, within the frame's time slice, those that the chosen set does not use: the chosen set's files are never
//    touched, whichever set was chosen.
// 3. Take the names off the list, so that a kill meanwhile only makes the next start finish the same work.
bool InitializeRequestHandlerRuntime::FinishReplacedFiles() {
    if (!replacedTaken_) {
        replacedTaken_ = true;
        replaced_ = ReplacedFiles::Names();
        if (replaced_.empty()) return true;  // the usual start: no set of the chosen files is needed
        const auto inUse = ReplacedFiles::FilesOf(chosen_);
        for (const std::string& name : replaced_) {
            if (inUse.contains(name)) continue;
            if (auto path = SafeName::Join(Assets::DownloadDataPath(), name)) leftovers_.push_back(std::move(*path));
        }
    }
    while (!leftovers_.empty()) {
        RemoveRequest::Delete(leftovers_.back());
        leftovers_.pop_back();
        if (Scheduler::Busy()) return false;
    }
    if (!replaced_.empty()) ReplacedFiles::Drop(replaced_);
    return true;
}

}  // namespace stashel
