/*
 * Drives one image load through size check, download, reading and decoding. OnStart picks the step
 * and Update advances it, but a transfer normally reports its end through the OnDownloadCompleted
 * callback. Content from the network and from a file both land in `bytes`: UpdateUnzip decodes
 * archives and whatever was read from a file, while a single downloaded image is finished in the
 * callback. A copy that does not read or decode goes to OnLocalLoadFail, which may fetch once
 * more; an image that is too large goes to Refuse, which ends the load.
 */
#include "stashel/remote/RemoteImageRequestHandlerRuntime.h"

#include "engine/Debug.h"
#include "engine/net/DownloadHandler.h"
#include "engine/io/Zip.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/Downloader.h"
#include "stashel/remote/RemoteCacheSteps.h"
#include "stashel/remote/RemoteImageRequest.h"
#include "stashel/remote/SandboxStorage.h"
#include "stashel/remote/SaveCacheRequest.h"
#include "stashel/versions/Assets.h"

namespace stashel {
namespace {

// Textures are made at this size and take the decoded image's.
constexpr int kNewTextureSide = 128;

}  // namespace

// A virtual call made in a destructor does not reach a derived class's override, so the release
// itself sits in LetGo, and Dispose merely forwards to it.
RemoteImageRequestHandlerRuntime::~RemoteImageRequestHandlerRuntime() { LetGo(); }

std::unique_ptr<RemoteImageRequestHandler> RemoteImageRequestHandlerRuntime::CreateInstance(
    RemoteImageRequest& request) {
    return std::make_unique<RemoteImageRequestHandlerRuntime>(request);
}

const std::string& RemoteImageRequestHandlerRuntime::address() const { return _request.path; }

void RemoteImageRequestHandlerRuntime::Succeed() { _request.End(Request::Result::Success); }
void RemoteImageRequestHandlerRuntime::Fail(std::string message) {
    _request.End(Request::Result::Failed, std::move(message));
}

void RemoteImageRequestHandlerRuntime::OnStart() {
    _retryTimes = 0;
    fetched_ = false;
    std::string why;
    const auto source = RemoteCacheSteps::Locate(address(), _request.isLocalUrl, _savePath, localFileSize, &why);
    if (!source) return Fail(why);
    if (*source == RemoteCacheSteps::Source::Fetch) return StartDownload();
    _step = *source == RemoteCacheSteps::Source::Local ? Step::LoadLocal : Step::CheckResSize;
}

void RemoteImageRequestHandlerRuntime::Update() {
    switch (_step) {
        case Step::CheckResSize: return UpdateCheckResSize();
        case Step::Download: return UpdateDownload();
        case Step::LoadLocal: return UpdateLoadLocal();
        case Step::Unzip: return UpdateUnzip();
        default: return Fail("step " + std::to_string(static_cast<int32_t>(_step)) + " is out of range");
    }
}

void RemoteImageRequestHandlerRuntime::StartDownload() {
    // Without resumable downloads the transfer deletes the old copy before it begins; the cache's total must lose
    // it too.
    if (!Downloader::Resumable) SandboxStorage::DeleteFile(_savePath);
    auto content = DownloadContent::Get(address(), _savePath, "", 0, true);
    _downloadAsync = Downloader::DownloadImageAsync(content);
    // The callback holds a bare `this`, so it must not outlive the handler; LetGo clears it.
    _downloadAsync->completed.Set([this](DownloadContentRequest& transfer) { OnDownloadCompleted(transfer); });
    _step = Step::Download;
    fetched_ = true;
}

void RemoteImageRequestHandlerRuntime::UpdateCheckResSize() {
    std::string why;
    const auto check = RemoteCacheSteps::CheckResSize(NeedCheckResSize, wwwHead, address(), localFileSize, &why);
    if (!check) return Fail(why);
    // While the HEAD request is running the result is Waiting, neither line applies, and the step
    // stays as it is.
    if (*check == RemoteCacheSteps::Check::Current) _step = Step::LoadLocal;
    if (*check == RemoteCacheSteps::Check::Stale) StartDownload();  // replaced when the new content is saved
}

void RemoteImageRequestHandlerRuntime::UpdateDownload() {
    if (!_downloadAsync) {
        engine::Debug::LogError("UpdateDownload _downloadAsync is Null");
        return Fail("_downloadAsync is Null");
    }
    _request.progress = _downloadAsync->progress;
    // The downloader lets go of what it cancels without a completion: the end is taken here instead.
    if (_downloadAsync->NoCompletionComing()) FinishTransferNow();
}

// Returns false only for a successful transfer, which the caller then takes over. True means the
// result has been dealt with, by a retry or by ending the request, and the caller must stop.
bool RemoteImageRequestHandlerRuntime::RetryOrFail(DownloadContentRequest& transfer, const std::string& failLine) {
    using Result = DownloadRequest::Result;
    if (transfer.result == Result::Success) return false;
    if (transfer.result == Result::Failed && !transfer.tooLarge && _retryTimes < Downloader::MaxRetryTimes) {
        transfer.Retry();
        // The same transfer object runs again, so _downloadAsync stays as it is and only the
        // callback is set anew.
        transfer.completed.Set([this](DownloadContentRequest& t) { OnDownloadCompleted(t); });
        ++_retryTimes;
        return true;
    }
    std::string why = transfer.error();
    const bool tooLarge = transfer.result == Result::Failed && transfer.tooLarge;
    _downloadAsync.reset();
    if (tooLarge) {
        Refuse(why);
        return true;
    }
    engine::Debug::LogError(failLine + address());
    Fail(std::move(why));
    return true;
}

// Ends the load without another fetch, since the same content would be refused again. The cached
// copy is removed so that the next load does not start from it; the file behind a local address is
// left alone.
void RemoteImageRequestHandlerRuntime::Refuse(const std::string& why) {
    engine::Debug::LogError(std::string(_request.TypeName()) + " refused " + address() + ": " + why);
    bytes.clear();
    if (!_request.isLocalUrl) DeleteCachedCopy();
    Fail(why);
}

// Gives a single image a budget of its own. On Refused the request has already ended through
// Refuse, so callers must return without failing it again.
RemoteImageBudget::Outcome RemoteImageRequestHandlerRuntime::DecodeOne(engine::Texture2D& texture,
                                                                       std::string_view bytes) {
    std::string why;
    const RemoteImageBudget::Outcome outcome = RemoteImageBudget(engine::Texture2D::kMaxImageSide).Decode(texture, bytes, &why);
    if (outcome == RemoteImageBudget::Outcome::Refused) Refuse(why);
    return outcome;
}

// Moves the content into `bytes` and hands it to the cache. False means that the body was empty
// and the request has already failed.
bool RemoteImageRequestHandlerRuntime::TakeDownload(DownloadContentRequest& transfer) {
    _downloadAsync.reset();
    bytes = std::move(transfer.bytes);
    if (bytes.empty()) {
        Fail("bytes null");
        return false;
    }
    // The transfer's downloadedBytes is the length of the cached copy that the new content replaces.
    const uint64_t replaced = transfer.downloadedBytes;
    // The cache grows only by the difference: 5000 bytes replacing 3000 count as 2000. When the
    // new content is smaller the growth is 0, because the unsigned subtraction would wrap.
    const uint64_t growth = bytes.size() > replaced ? bytes.size() - replaced : 0;
    // Kept so that DeleteCachedCopy can tell whether the save is still under way.
    pendingSave_ = SandboxStorage::DownLoadFinish(growth, transfer.content->savePath, bytes);
    return true;
}

// Reached from the transfer's callback and from FinishTransferNow, so both ways of finishing share
// one path. It may leave the request running: after a retry the transfer reports again, and an
// archive is unpacked by the next Update.
void RemoteImageRequestHandlerRuntime::OnDownloadCompleted(DownloadContentRequest& transfer) {
    if (_request.isDone()) return Dispose();  // cancelled meanwhile: the end belongs to nobody
    if (RetryOrFail(transfer, "Load Image Download Fail ")) return;
    std::shared_ptr<engine::Texture2D> texture = transfer.texture;
    if (!TakeDownload(transfer)) return;
    if (_request.isZip) {
        _step = Step::Unzip;  // the bytes stay for the archive
        return;
    }
    // The transfer decodes only addresses that end in ".png", ".jpg" or ".jpeg"; others (".PNG", "a.png?v=2")
    // are decoded here.
    if (!texture) {
        auto decoded = std::make_shared<engine::Texture2D>(kNewTextureSide, kNewTextureSide);
        const RemoteImageBudget::Outcome outcome = DecodeOne(*decoded, bytes);
        if (outcome == RemoteImageBudget::Outcome::Refused) return;
        if (outcome == RemoteImageBudget::Outcome::Decoded) texture = std::move(decoded);
    }
    bytes.clear();
    if (!texture) {
        engine::Debug::LogError("Load Image Download Success But Texture Null " + address());
        return Fail("texture null");
    }
    _request.asset = std::move(texture);
    Succeed();
}

// Only fills `bytes` and moves on to Unzip, leaving the decoding to a later Update. With Quality
// "High" a cached copy is read within one call; all other reads go through a web request polled
// over several passes.
void RemoteImageRequestHandlerRuntime::UpdateLoadLocal() {
    if (Assets::Quality == "High" && !_request.isLocalUrl) {
        engine::Debug::Log("RemoteImageRequest load loacl image : False");
        // One larger than any body taken from the network is damage.
        std::string why;
        auto read = RemoteCacheSteps::ReadCopy(_savePath, why);
        if (!read) return OnLocalLoadFail(why);
        bytes = std::move(*read);
        _step = Step::Unzip;
        return;
    }
    if (!www) {
        www = engine::WebRequest::Get(_savePath);
        www->SendWebRequest();
        return;
    }
    if (!www->isDone()) return;
    if (www->result() != engine::WebRequestResult::Success) {
        // The same bound would refuse a copy fetched anew.
        if (www->downloadHandler()->tooLarge) return Refuse(www->error());
        return OnLocalLoadFail(www->error());
    }
    bytes = std::string(www->downloadHandler()->data());
    _step = Step::Unzip;
}

// Decodes single images as well as archives, whether an archive was just downloaded or read from a
// file.
void RemoteImageRequestHandlerRuntime::UpdateUnzip() {
    if (_request.isZip) {
        std::string why;
        auto archive = engine::ReadZip(bytes, {}, &why);
        // The images are keyed by entry name, so of two entries with one name the map could hold
        // only the first. Such an archive is treated like a damaged one.
        if (archive && !archive->duplicateNames.empty())
            why = "the entry name \"" + archive->duplicateNames.front() + "\" is used twice";
        if (!archive || !archive->duplicateNames.empty()) return OnLocalLoadFail("本地缓存Zip文件损坏 - " + why);
        // Filled aside and assigned once all entries have passed, so a refusal halfway leaves
        // _request.assets untouched.
        RemoteImageRequest::TextureMap images;
        RemoteImageBudget budget(engine::Texture2D::kMaxImageSide);  // for the archive's entries together
        for (engine::ZipEntry& entry : archive->entries) {
            if (entry.name.empty()) continue;
            auto texture = std::make_shared<engine::Texture2D>(kNewTextureSide, kNewTextureSide);
            texture->name = entry.name;
            // An entry that does not decode keeps the blank texture; one too large fails the load.
            if (budget.Decode(*texture, entry.bytes, &why) == RemoteImageBudget::Outcome::Refused)
                return Refuse(entry.name + ": " + why);
            images.emplace(entry.name, std::move(texture));
        }
        bytes.clear();
        _request.assets = std::move(images);
        return Succeed();
    }
    auto texture = std::make_shared<engine::Texture2D>(kNewTextureSide, kNewTextureSide);
    const RemoteImageBudget::Outcome outcome = DecodeOne(*texture, bytes);
    if (outcome == RemoteImageBudget::Outcome::Refused) return;
    if (outcome == RemoteImageBudget::Outcome::Decoded) {
        bytes.clear();
        _request.asset = std::move(texture);
        return Succeed();
    }
    // For a cached copy not yet fetched by this load, this starts a download instead of ending the
    // request; the error line is logged either way.
    OnLocalLoadFail("本地缓存图片损坏");
    engine::Debug::LogError("Load Image Local File Error " + address());
}

// Allows one fetch per load. A damaged cached archive is deleted and downloaded; if the new one is
// damaged too, fetched_ is already true, so the copy is deleted and the load fails. The first
// deletion can be direct, because this load saves nothing before it has fetched.
void RemoteImageRequestHandlerRuntime::OnLocalLoadFail(const std::string& msg) {
    if (_request.isLocalUrl) return Fail(msg);
    if (!fetched_) {
        // A cached copy that does not read or decode: fetched again, once.
        SandboxStorage::DeleteFile(_savePath);
        bytes.clear();
        StartDownload();
        return;
    }
    DeleteCachedCopy();
    Fail(msg);
}

// Deleting while the new content is still being saved could let the save put the file back, so the
// deletion then waits for the save's completion.
void RemoteImageRequestHandlerRuntime::DeleteCachedCopy() {
    const std::shared_ptr<SaveCacheRequest> save = std::exchange(pendingSave_, nullptr);
    if (save && (!save->isDone() || save->inQueue())) {
        // Captures the path by value and not `this`, since the handler may be gone when the save
        // ends.
        save->AddCompleted([path = _savePath](Request&) { SandboxStorage::DeleteFile(path); });
        return;
    }
    SandboxStorage::DeleteFile(_savePath);
}

void RemoteImageRequestHandlerRuntime::FinishTransferNow() {
    // This reference keeps the transfer alive while OnDownloadCompleted empties _downloadAsync.
    std::shared_ptr<DownloadContentRequest> transfer = _downloadAsync;
    transfer->WaitForCompletion();
    // Cleared before the direct call, so that this end is not reported a second time. Clearing
    // afterwards would wipe out the callback that a retry has just set.
    transfer->completed.Clear();
    OnDownloadCompleted(*transfer);
}

void RemoteImageRequestHandlerRuntime::WaitForCompletion() {
    while (!_request.isDone()) {
        // A retry leaves _downloadAsync in place, so the loop comes back here. An archive whose
        // first transfer fails takes two rounds here, if the retry succeeds, and then one Update
        // to unpack it.
        if (_step == Step::Download && _downloadAsync) {
            FinishTransferNow();
            continue;
        }
        Update();
        if (_request.isDone()) return;
        // A step that waits on a web request: wait for it here, with the network thread moving it.
        RemoteCacheSteps::WaitForRunning({wwwHead.get(), www.get()});
    }
}

void RemoteImageRequestHandlerRuntime::Dispose() { LetGo(); }

void RemoteImageRequestHandlerRuntime::LetGo() {
    bytes.clear();
    if (_downloadAsync) {
        // The callback goes before Cancel, so that cancelling cannot call back into a handler that
        // is letting go.
        _downloadAsync->completed.Clear();
        _downloadAsync->Cancel();
        _downloadAsync.reset();
    }
    if (www) www->Dispose();
    if (wwwHead) wwwHead->Dispose();
    www.reset();
    wwwHead.reset();
    // Drops only the reference; nothing here cancels a save that is under way.
    pendingSave_.reset();
}

}  // namespace stashel
