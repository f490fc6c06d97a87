#include "stashel/remote/Asset.h"

#include "engine/Debug.h"
#include "stashel/remote/RemoteAssetRequest.h"
#include "stashel/remote/RemoteImageRequest.h"
#include "stashel/remote/UGCPartRemoteRequest.h"

namespace stashel {
namespace {

template <class R>
std::shared_ptr<R> Finished(std::shared_ptr<R> request) {
    if (request) request->WaitForCompletion();
    return request;
}

}  // namespace

std::shared_ptr<AssetRequest> Asset::Load(std::string_view path, const engine::Type& type) {
    return Finished(LoadAsync(path, type));
}

std::shared_ptr<AssetRequest> Asset::LoadAsync(std::string_view path, const engine::Type& type) {
    return AssetRequest::Load(path, type, false);
}

std::shared_ptr<AssetRequest> Asset::LoadAll(std::string_view path, const engine::Type& type) {
    return Finished(LoadAllAsync(path, type));
}

std::shared_ptr<AssetRequest> Asset::LoadAllAsync(std::string_view path, const engine::Type& type) {
    return AssetRequest::Load(path, type, true);
}

std::shared_ptr<PreloadRequest> Asset::PreloadAsync(std::string_view path) { return PreloadRequest::Load(path); }

std::shared_ptr<InstantiateRequest> Asset::InstantiateAsync(std::string_view path, engine::GameObject* parent,
                                                            bool worldPositionStays) {
    return InstantiateRequest::InstantiateAsync(path, parent, worldPositionStays);
}

std::shared_ptr<RemoteImageRequest> Asset::LoadRemoteImageAsync(const std::string& path) {
    return RemoteImageRequest::Load(path);
}

std::shared_ptr<RemoteImageRequest> Asset::LoadRemoteImage(const std::string& path) {
    return Finished(RemoteImageRequest::Load(path));
}

std::shared_ptr<UGCPartRemoteRequest> Asset::LoadUGCPartRemoteImageAsync(int32_t textureCount,
                                                                        const std::string& downloadPath,
                                                                        const std::string& originPath) {
    return UGCPartRemoteRequest::Load(textureCount, downloadPath, originPath);
}

std::shared_ptr<RemoteAssetRequest> Asset::LoadRemoteAssetAsync(const std::string& path) {
    return RemoteAssetRequest::Load(path);
}

std::shared_ptr<const std::string> Asset::LoadRemoteAssetSync(const std::string& path) {
    auto request = RemoteAssetRequest::Load(path);
    if (!request) return nullptr;
    request->WaitForCompletion();
    std::shared_ptr<const std::string> bytes;
    if (request->result == Request::Result::Success)
        bytes = request->asset;
    else
        engine::Debug::LogError("LoadRemoteAssetSync Error: " + path + ": " + request->error.value_or(""));
    request->Release();
    return bytes;
}

}  // namespace stashel
