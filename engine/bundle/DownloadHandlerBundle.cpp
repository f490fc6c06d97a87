#include "engine/bundle/DownloadHandlerBundle.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleState.h"

namespace fs = std::filesystem;

namespace engine {

DownloadHandlerBundle::DownloadHandlerBundle(const BundleCache* cache, std::string name, std::optional<Hash128> hash) {
    if (!cache || !hash) {
        memory_ = std::make_unique<DownloadHandlerBuffer>();
        return;
    }
    entryPath_ = cache->PathOf(name, *hash);
    if (!entryPath_) {
        error = "the bundle name '" + name + "' cannot be a cache entry";
        return;
    }
    std::string part = entryPath_->filename().string();
    part.append(".").append(std::to_string(BundleState::Current().NextReceiveId())).append(".part");
    partPath_ = entryPath_->parent_path() / part;
    file_ = std::make_unique<DownloadHandlerFile>(partPath_);
}

DownloadHandlerBundle::~DownloadHandlerBundle() {
    file_.reset();  // abandons what is still queued
    if (!partPath_.empty()) {
        std::error_code ec;
        fs::remove(partPath_, ec);
    }
}

std::string DownloadHandlerBundle::NameFromUrl(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool DownloadHandlerBundle::Take(bool ok) {
    if (file_ && error.empty()) error = file_->error;
    return ok;
}

bool DownloadHandlerBundle::ReceiveResponse(long status, const HttpHeaders& headers) {
    if (!error.empty()) return false;  // a name that cannot be an entry
    success_ = status >= 200 && status < 300;
    if (file_) file_->wake = wake;
    return file_ ? Take(file_->ReceiveResponse(status, headers)) : memory_->ReceiveResponse(status, headers);
}

bool DownloadHandlerBundle::ReceiveData(const char* data, size_t size) {
    if (!error.empty()) return false;
    if (file_) return Take(file_->ReceiveData(data, size));
    if (!success_ || memory_->ReceiveData(data, size)) return true;  // an error answer's text is not kept
    error = memory_->error;
    tooLarge = memory_->tooLarge;
    return false;
}

bool DownloadHandlerBundle::Complete() {
    if (!error.empty()) return false;
    complete_ = true;
    return file_ ? Take(file_->Complete()) : true;
}

void DownloadHandlerBundle::Abort() {
    if (file_) file_->Abort();
}

bool DownloadHandlerBundle::Pending() { return file_ && Take(file_->Pending()); }

bool DownloadHandlerBundle::Busy() const { return file_ && file_->Busy(); }

AssetBundle* DownloadHandlerBundle::assetBundle() {
    if (opened_) return bundle_.get();
    if (file_ && file_->Pending()) return nullptr;  // not done: read again later
    opened_ = true;
    if (!complete_ || !success_ || !error.empty()) {
        bundleError_ = error.empty() ? "no whole bundle was received" : error;
        return nullptr;
    }
    if (!file_) {
        bundle_ = AssetBundle::LoadFromMemory(memory_->TakeData(), &bundleError_);
        return bundle_.get();
    }
    bundle_ = OpenCached();
    return bundle_.get();
}

AssetBundle* DownloadHandlerBundle::OpenCached() {
    std::error_code ec;
    if (AssetBundle::IsLoaded(*entryPath_)) {
        // The entry is loaded already and stays as it is; the copy just received goes.
        fs::remove(partPath_, ec);
        partPath_.clear();
        bundleError_ = "the bundle " + entryPath_->string() + " cannot be loaded: it is loaded already";
        return nullptr;
    }
    fs::rename(partPath_, *entryPath_, ec);
    if (ec) {
        bundleError_ = "cannot store the bundle as " + entryPath_->string() + ": " + ec.message();
        return nullptr;
    }
    partPath_.clear();
    AssetBundle* bundle = AssetBundle::LoadFromFile(*entryPath_, 0, &bundleError_);
    // An entry that does not open would count as cached under its hash for good; it goes, so a later fetch stores
    // the bundle afresh.
    if (!bundle) fs::remove(*entryPath_, ec);
    return bundle;
}

}  // namespace engine
