#include "stashel/load/BundleRequest.h"

#include <filesystem>
#include <system_error>

#include "stashel/core/Assets.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/load/BundleRequestHandler.h"

namespace stashel {
namespace {

std::shared_ptr<const Manifest> Hold(const Manifest* manifest) {
    return manifest ? manifest->weak_from_this().lock() : nullptr;
}

// Deletes a downloaded file that does not hold what it should, through its download entry when it has one, so that
// the entry does not count the deleted bytes.
void DeleteDownloaded(const std::string& name, const std::string& path) {
    auto& contents = DownloadContent::Contents();
    if (auto found = contents.find(Assets::GetDownloadURL(name));
        found != contents.end() && found->second->savePath == path) {
        found->second->Clear();
        return;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

BundleRequest::BundleRequest() = default;
BundleRequest::~BundleRequest() = default;

std::shared_ptr<BundleRequest> BundleRequest::Load(const ManifestBundle& bundle) {
    return state.Load(bundle.nameWithAppendHash, [&](BundleRequest& request) {
        request.info = &bundle;
        request.manifest_ = Hold(bundle.manifest);
        request.path = std::string(bundle.nameWithAppendHash);
        request.handler = GetHandler(request);
    });
}

std::unique_ptr<BundleRequestHandler> BundleRequest::GetHandler(BundleRequest& request) {
    const ManifestBundle& info = *request.info;
    const AssetPack* pack = nullptr;
    if (Assets::TryGetAssetPack(info, pack) && Assets::IsDownloaded(*pack))
        return std::make_unique<BundleRequestHandlerAssetPack>(request, *pack);
    if (Assets::IsPlayerAsset(info.nameWithAppendHash)) {
        if (Assets::IsWebGLPlatform()) return std::make_unique<BundleRequestHandlerWebFile>(request);
        return std::make_unique<BundleRequestHandlerFile>(
            request, Assets::GetBundlePath(info.nameWithAppendHash).value_or(""), false);
    }
    // A downloaded file is read where it was found, without making its folder again.
    if (auto downloaded = Assets::DownloadedPath(info))
        return std::make_unique<BundleRequestHandlerFile>(request, std::move(*downloaded), true);
    return std::make_unique<BundleRequestHandlerWebFile>(request);
}

std::uint64_t BundleRequest::GetDefaultOffset() const {
    if (!Assets::Versions.encryption) return 0;
    const PlayerAsset* entry = nullptr;
    if (Assets::TryGetPlayerAsset(info->nameWithAppendHash, entry)) return entry->offset;
    return Assets::WriteOffset;
}

void BundleRequest::LoadAssetBundle(const std::string& filename, std::uint64_t offset, bool deleteWhenBroken) {
    const std::string name(info->name);
    ReloadAssetBundle(name);
    engine::AssetBundle* bundle = filename.empty() ? nullptr : engine::AssetBundle::LoadFromFile(filename, offset);
    assetBundle_ = bundle;
    progress = 1;
    if (!bundle) {
        if (deleteWhenBroken && !filename.empty()) DeleteDownloaded(path, filename);
        SetResult(Result::Failed, "assetBundle == null, " + path);
        return;
    }
    SetResult(Result::Success);
    AddAssetBundle(name, bundle);
}

void BundleRequest::ReloadAssetBundle(const std::string& name) {
    auto found = AssetBundles.find(name);
    if (found == AssetBundles.end()) return;
    if (engine::AssetBundle* older = found->second.get()) older->Unload(false);
    AssetBundles.erase(found);
}

void BundleRequest::AddAssetBundle(const std::string& name, engine::AssetBundle* bundle) {
    AssetBundles[name] = bundle;
}

void BundleRequest::RemoveAssetBundle(const std::string& name) { AssetBundles.erase(name); }

void BundleRequest::OnStart() { handler->OnStart(); }

void BundleRequest::OnUpdated() { handler->Update(); }

void BundleRequest::OnWaitForCompletion() { handler->WaitForCompletion(); }

void BundleRequest::RecycleAsync() { state.Forget(path, *this); }

void BundleRequest::OnDispose() {
    state.Pool(SelfAs<BundleRequest>());
    if (handler) handler->Dispose();
    handler.reset();
    if (engine::AssetBundle* bundle = assetBundle_.get()) {
        // A copy replaced by a newer one is unloaded already, so the newer copy's entry stays.
        bundle->Unload(true);
        RemoveAssetBundle(std::string(info->name));
    }
    assetBundle_ = nullptr;
    info = nullptr;
    manifest_.reset();
    Reset();
}

}  // namespace stashel
