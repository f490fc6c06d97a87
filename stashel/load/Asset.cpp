#include "stashel/load/Asset.h"

namespace stashel {
namespace {

std::shared_ptr<AssetRequest> Finished(std::shared_ptr<AssetRequest> request) {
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

}  // namespace stashel
