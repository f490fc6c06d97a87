#pragma once
// Makes sure that an asset pack's file is in the download folder: a pack that is downloaded already is taken as it
// is; otherwise its file is downloaded, retrying a failed transfer up to Downloader::MaxRetryTimes times. The bundle
// loads of the pack's bundles take one reference each and never give it back, so a pack is checked once per
// process. Keeps the pack's manifest alive. Main thread only.
#include <cstdint>
#include <memory>

#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/load/RetriedTransfer.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

class AssetPackRequest;

struct AssetPackRequestState : LoadTable<AssetPackRequest> {};

class AssetPackRequest : public LoadRequest {
    STASHEL_REQUEST(AssetPackRequest)
public:
    static inline AssetPackRequestState& state = Runtime::Area<AssetPackRequestState>();
    static inline auto& Loaded = state.Loaded;  // by the pack's file name with hash
    static inline auto& Unused = state.Unused;

    // One counted reference of the live request of the pack, or of a new one.
    static std::shared_ptr<AssetPackRequest> Load(const AssetPack& pack);

    HeldPack pack;
    RetriedTransfer _request;  // the pack file's transfer and its retries

    void RecycleAsync() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnWaitForCompletion() override;
    void OnDispose() override;

private:
    void Decide(RetriedTransfer::Outcome outcome);
};

}  // namespace stashel
