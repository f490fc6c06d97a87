#include "stashel/download/DownloadAssetBundleRequestHandlerVTWR.h"

#include <memory>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/DownloadHandlerBundle.h"
#include "stashel/download/Downloader.h"

namespace stashel {

void DownloadAssetBundleRequestHandlerVTWR::OnStart() {
    _step = Step::GetHeader;
    Begin();
}

void DownloadAssetBundleRequestHandlerVTWR::Begin() {
    DownloadContentRequest& t = _request;
    t.downloadedBytes = t.content->GetDownloadedBytes();
    if (Downloader::Resumable)
        GetHeadRequest();
    else
        GetContentRequest(std::nullopt);
}

bool DownloadAssetBundleRequestHandlerVTWR::Update() {
    // The content hash comes with the length response, which the file transfer's step lets go of.
    if (_step == Step::GetHeader && _header && _header->isDone() &&
        _header->result() == engine::WebRequestResult::Success)
        _assetBundleHash = _header->GetResponseHeader("ETag").value_or("");
    return DownloadContentRequestHandlerVTWR::Update();
}

void DownloadAssetBundleRequestHandlerVTWR::OnPause(bool paused) {
    if (_step == Step::Ended) return;
    if (paused) {
        if (_content) _content->Abort();
        if (_header) _header->Abort();
        Release();
    } else {
        Begin();
    }
}

const engine::BundleCache* DownloadAssetBundleRequestHandlerVTWR::Cache(std::string* error) {
    if (_cacheFolder.empty()) return nullptr;
    engine::BundleCache* cache = engine::BundleCache::Add(_cacheFolder, error);
    if (cache) engine::BundleCache::SetCurrentCacheForWriting(cache);
    return cache;
}

void DownloadAssetBundleRequestHandlerVTWR::GetContentRequest(std::optional<uint64_t>) {
    DownloadContentRequest& t = _request;
    std::string cacheError;
    const engine::BundleCache* cache = Cache(&cacheError);
    if (!_cacheFolder.empty() && !cache) {
        t.Finish(DownloadRequest::Result::Failed, cacheError);
        _step = Step::Ended;
        return;
    }
    std::optional<engine::Hash128> hash = engine::Hash128::Parse(_assetBundleHash);
    const std::string name = engine::DownloadHandlerBundle::NameFromUrl(t.content->url);
    if (cache && hash && cache->IsCached(name, *hash)) {
        // The cache holds this bundle: it is loaded from there, with no body request.
        std::string why;
        if (engine::AssetBundle* bundle = cache->Load(name, *hash, &why)) {
            t.downloadedBytes = t.content->GetDownloadedBytes();
            t.VerifyBundle(bundle, why);
            _step = Step::Ended;
            return;
        }
    }
    _content = engine::WebRequest::Get(t.content->url);
    _content->SetDownloadHandler(
        std::make_unique<engine::DownloadHandlerBundle>(hash ? cache : nullptr, name, hash));
    SendContentRequest();
}

void DownloadAssetBundleRequestHandlerVTWR::VerifyReceived(engine::DownloadHandler* received) {
    _request.VerifyBundle(received);
}

}  // namespace stashel
