#include "stashel/load/BundleRequest.h"

#include <filesystem>
#include <system_error>

#include "stashel/core/Logger.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/load/BundleRequestHandler.h"
#include "stashel/versions/Assets.h"

namespace stashel {
namespace {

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

// Whether the manifest is one of the current version set's.
bool OfCurrentSet(const Manifest* manifest) {
    for (const auto& version : Assets::Versions.data)
        if (version && version->manifest.get() == manifest) return true;
    return false;
}

}  // namespace

BundleRequest::BundleRequest() = default;
BundleRequest::~BundleRequest() = default;

std::shared_ptr<BundleRequest> BundleRequest::Load(const ManifestBundle& bundle) {
    return state.Load(bundle.nameWithAppendHash, [&](BundleRequest& request) {
        request.info = Hold(bundle);
        request.path = std::string(bundle.nameWithAppendHash);
        request.handler = GetHandler(request);
        request.order_ = ++state.loadsMade;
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

// 1. Unless the registered copy of the name is newer (YieldsToRegistered), it gives way (ReloadAssetBundle).
// 2. The file is read; one that does not open fails the request, and the reader's reason goes to the log.
// 3. A copy that did not give way to a newer one is registered under the name.
void BundleRequest::LoadAssetBundle(const std::string& filename, std::uint64_t offset, bool deleteWhenBroken) {
    const std::string name(info->name);
    const bool registers = !YieldsToRegistered(name);
    if (registers) ReloadAssetBundle(name);
    std::string reason = "its file name was refused";
    engine::AssetBundle* bundle =
        filename.empty() ? nullptr : engine::AssetBundle::LoadFromFile(filename, offset, &reason);
    assetBundle_ = bundle;
    progress = 1;
    if (!bundle) {
        if (deleteWhenBroken && !filename.empty()) DeleteDownloaded(path, filename);
        Logger::E("assetBundle == null, " + path + ": " + reason);
        SetResult(Result::Failed, "assetBundle == null, " + path);
        return;
    }
    SetResult(Result::Success);
    if (!registers) return;
    AddAssetBundle(name, bundle);
    state.registeredBy[name] = this;
}

bool BundleRequest::IsLive() const {
    auto found = Loaded.find(path);
    return found != Loaded.end() && found->second.get() == this;
}

bool BundleRequest::YieldsToRegistered(const std::string& name) const {
    auto owner = state.registeredBy.find(name);
    if (owner == state.registeredBy.end() || owner->second == this || !owner->second->IsLive()) return false;
    auto registered = AssetBundles.find(name);
    if (registered == AssetBundles.end() || !registered->second) return false;
    const BundleRequest& other = *owner->second;
    const bool otherCurrent = OfCurrentSet(other.info->manifest);
    if (otherCurrent != OfCurrentSet(info->manifest)) return otherCurrent;
    return other.order_ > order_;
}

void BundleRequest::ReloadAssetBundle(const std::string& name) {
    auto found = AssetBundles.find(name);
    if (found == AssetBundles.end()) return;
    auto owner = state.registeredBy.find(name);
    const bool tornDown = owner != state.registeredBy.end() && !owner->second->IsLive();
    if (engine::AssetBundle* older = found->second.get()) older->Unload(tornDown);
    AssetBundles.erase(found);
    if (owner != state.registeredBy.end()) state.registeredBy.erase(owner);
}

void BundleRequest::AddAssetBundle(const std::string& name, engine::AssetBundle* bundle) {
    AssetBundles[name] = bundle;
    state.registeredBy.erase(name);
}

void BundleRequest::RemoveAssetBundle(const std::string& name) {
    AssetBundles.erase(name);
    state.registeredBy.erase(name);
}

void BundleRequest::OnStart() { handler->OnStart(); }

void BundleRequest::OnUpdated() { handler->Update(); }

void BundleRequest::OnWaitForCompletion() { handler->WaitForCompletion(); }

void BundleRequest::RecycleAsync() { state.Forget(path, *this); }

void BundleRequest::OnDispose() {
    state.Pool(SelfAs<BundleRequest>());
    if (handler) handler->Dispose();
    handler.reset();
    // Only its own registration: a copy replaced by a newer one is unloaded already, and one that gave way to a
    // newer one was never registered, so the newer copy's entry stays.
    const std::string name(info->name);
    auto owner = state.registeredBy.find(name);
    const bool registered = owner != state.registeredBy.end() && owner->second == this;
    if (engine::AssetBundle* bundle = assetBundle_.get()) bundle->Unload(true);
    if (registered) RemoveAssetBundle(name);
    assetBundle_ = nullptr;
    info = nullptr;
    Reset();
}

}  // namespace stashel
