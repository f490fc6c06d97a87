#include "stashel/download/DownloadContentRequest.h"

#include <chrono>

#include "engine/io/DataFolders.h"
#include "engine/bundle/DownloadHandlerBundle.h"
#include "engine/io/Files.h"
#include "engine/Player.h"
#include "engine/net/WebRequest.h"
#include "stashel/core/AssetSettings.h"
#include "stashel/core/Utility.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/VerifiedFiles.h"

namespace stashel {
namespace {

using engine::FileLength;

}  // namespace

DownloadContentRequest::~DownloadContentRequest() {
    handler.reset();  // first: a worker of the strategy may still touch this transfer
}

void DownloadContentRequest::SendRequest() { Downloader::Enqueue(shared_from_this()); }

std::optional<std::string> DownloadContentRequest::RecordedName() const {
    if (!content->plainName || content->hash.empty()) return std::nullopt;
    return VerifiedFiles::NameOf(content->savePath);
}

// 1. A file the record of plain-named files knows as another version's (or as whole, yet not of its listed length)
//    is no part of this one: it is fetched anew from its first byte, never continued nor taken for complete.
// 2. A file of the listed length is complete without a request, unless the record knows it only as being written
//    towards this hash: the strategy then verifies it. A plain-named file that the record does not know (it could
//    not be written, or nothing asked about the file before) is hashed once first: it may be another version's.
// 3. Before a byte is written, the record says that the file is being written towards this hash.
void DownloadContentRequest::Start() {
    if (status == Status::Progressing) return;
    uint64_t present = content->GetDownloadedBytes();
    const auto recorded = RecordedName();
    auto entry = recorded ? VerifiedFiles::Find(*recorded) : std::nullopt;
    if (recorded && !entry && present != 0 && present == content->size)
        entry = VerifiedFiles::Entry{VerifiedFiles::HashOf(*recorded, content->savePath), true};
    if (entry && (entry->hash != content->hash || (entry->whole && present != content->size))) {
        content->Clear();
        present = 0;
    }
    downloadedBytes = present;
    if (present != 0 && present == content->size && (!entry || entry->whole)) {
        SetResult(Result::Success, "Nothing to download.");
        return;
    }
    if (std::string why; recorded && !VerifiedFiles::Set(*recorded, {content->hash, false}, &why)) {
        SetResult(Result::Failed, std::move(why));
        return;
    }
    content->status = DownloadContent::Status::Downloading;
    // Before the strategy begins: a worker thread may end the transfer at once, and that must stay its end.
    status = Status::Progressing;
    handler->OnStart();
}

void DownloadContentRequest::Update() {
    if (handler) handler->Update();
}

void DownloadContentRequest::Complete() {
    content->downloadedBytes = downloadedBytes.load();
    // Before the callbacks, which may look at the file. A record that cannot be written leaves the file to be hashed
    // once when it is next looked at.
    if (std::string hash = std::exchange(verifiedHash_, {}); !hash.empty() && result == Result::Success)
        if (auto name = RecordedName()) VerifiedFiles::Set(*name, {hash, true});
    completed.Invoke(*this);
}

void DownloadContentRequest::WaitForCompletion() {
    if (status == Status::Completed) return;
    if (AssetSettings::IsWebGLPlatform()) {
        SetResult(Result::Failed, "WaitForCompletion is not supported on WebGL.");
        return;
    }
    if (status == Status::Paused) UnPause();  // nothing else would ever resume it
    if (status == Status::Wait) Start();
    while (status != Status::Completed) {
        Update();
        if (status != Status::Completed) engine::WebRequest::WaitForActivity(0.002);
    }
}

void DownloadContentRequest::Clear() {
    Cancel();
    downloadedBytes = 0;
    progress = 0;
    bandwidth = 0;
    content->Clear();
}

void DownloadContentRequest::Succeed(const std::string& note) {
    content->status = DownloadContent::Status::Downloaded;
    Finish(Result::Success, note);
}

void DownloadContentRequest::Reject(std::string why) {
    engine::DataFolders::Remove(content->savePath);
    Finish(Result::Failed, std::move(why));
}

bool DownloadContentRequest::DecideWithoutHash(const std::string& note, std::optional<uint64_t> length) {
    if (result == Result::Failed || result == Result::Cancelled) return true;
    if (std::string why = error(); !why.empty()) {
        // A shorter file is kept to be continued; one that reached the expected length after a failure is not.
        if (length && *length >= content->size) Reject(std::move(why));
        else Finish(Result::Failed, std::move(why));
        return true;
    }
    if (!length) {
        Finish(Result::Failed, "File not exist.");
        return true;
    }
    if (!content->hash.empty()) return false;
    if (*length == content->size)
        Succeed(note);
    else
        Reject("Download size " + std::to_string(*length) + " mismatch to " + std::to_string(content->size));
    return true;
}

void DownloadContentRequest::Decide(const std::string& computed, const std::string& note) {
    if (result == Result::Failed || result == Result::Cancelled) return;
    if (computed == content->hash) {
        verifiedHash_ = computed;
        Succeed(note);
    } else {
        Reject("Download hash " + computed + " mismatch to " + content->hash);
    }
}

void DownloadContentRequest::VerifyContent(const std::string& note) {
    if (DecideWithoutHash(note, FileLength(content->savePath))) return;
    Decide(Utility::ComputeHash(content->savePath), note);
}

void DownloadContentRequest::BeginVerifyContent(const std::string& note) {
    if (DecideWithoutHash(note, FileLength(content->savePath))) return;
    pendingNote_ = note;
    auto slot = pendingHash_ = std::make_shared<PendingHash>();
    engine::Player::Current().RunInBackground([slot, path = content->savePath] {
        slot->value = Utility::ComputeHash(path);
        slot->ready.store(true, std::memory_order_release);
    });
}

bool DownloadContentRequest::PollVerification() {
    if (!pendingHash_) return false;
    if (!pendingHash_->ready.load(std::memory_order_acquire)) return true;
    auto slot = std::move(pendingHash_);
    Decide(slot->value, pendingNote_);
    return false;
}

void DownloadContentRequest::VerifyContentWithHash(const std::string& computed, std::optional<uint64_t> length) {
    if (DecideWithoutHash("", length)) return;
    Decide(computed, "");
    // The hash cache learns the hash of the file as it now is, so nothing reads it again to hash it.
    if (result == Result::Success) Utility::UpdateMetadata(content->savePath, computed);
}

void DownloadContentRequest::VerifyImage(engine::DownloadHandler* received) {
    if (result == Result::Failed || result == Result::Cancelled) return;
    if (std::string why = error(); !why.empty()) {
        tooLarge = received && received->tooLarge;
        Finish(Result::Failed, std::move(why));
        return;
    }
    if (auto* image = dynamic_cast<engine::DownloadHandlerTexture*>(received)) texture = image->texture;
    bytes = std::string(received->data());
    Succeed("");
}

void DownloadContentRequest::VerifyBundle(engine::DownloadHandler* received) {
    auto* receiver = dynamic_cast<engine::DownloadHandlerBundle*>(received);
    engine::AssetBundle* bundle = receiver && error().empty() ? receiver->assetBundle() : nullptr;
    VerifyBundle(bundle, receiver ? receiver->bundleError() : std::string("Not a bundle download."));
}

void DownloadContentRequest::VerifyBundle(engine::AssetBundle* bundle, const std::string& why) {
    if (result == Result::Failed || result == Result::Cancelled) return;
    if (std::string failure = error(); !failure.empty()) {
        Finish(Result::Failed, std::move(failure));
        return;
    }
    if (!bundle) {
        Finish(Result::Failed, why.empty() ? std::string("assetBundle == null") : why);
        return;
    }
    assetBundle = bundle;
    Succeed("");
}

void DownloadContentRequest::Reset() {
    if (handler) handler->Stop();
    pendingHash_ = {};
    verifiedHash_.clear();
    DownloadRequest::Reset();
    bytes.clear();
    texture.reset();
    assetBundle = nullptr;
    tooLarge = false;
}

void DownloadContentRequest::OnPause(bool paused) {
    if (handler) handler->OnPause(paused);
}

void DownloadContentRequest::OnCancel() {
    if (handler) handler->OnCancel();
}

void DownloadContentRequest::Retry() {
    if (status != Status::Completed) return;  // it waits or runs already: one transfer at a time
    Reset();
    SendRequest();
}

void DownloadContentRequest::Recycle() {
    handler.reset();
    pendingHash_ = {};
    verifiedHash_.clear();
    content.reset();
    completed.Clear();
    bytes.clear();
    texture.reset();
    assetBundle = nullptr;
    queued = listed = false;
}

}  // namespace stashel
