/*
 * Both calls take their request from RawAssetRequest::GetAsync; Load also waits on it, and hands
 * back null for an unlisted path.
 */
#include "stashel/load/RawAsset.h"

namespace stashel {

std::shared_ptr<RawAssetRequest> RawAsset::LoadAsync(std::string_view assetPath) {
    return RawAssetRequest::GetAsync(assetPath);
}

std::shared_ptr<RawAssetRequest> RawAsset::Load(std::string_view assetPath) {
    auto request = RawAssetRequest::GetAsync(assetPath);
    if (request) request->WaitForCompletion();
    return request;
}

}  // namespace stashel
