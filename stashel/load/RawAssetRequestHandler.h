#pragma once
// The strategy of a raw-file load (RawAssetRequest.h): finds or fetches the local copy of the file. Main thread only.
namespace stashel {

class RawAssetRequestHandler {
public:
    virtual ~RawAssetRequestHandler() = default;
    // Once, when the request starts.
    virtual void OnStart() = 0;
    // Every scheduler pass while the request is not complete.
    virtual void Update() = 0;
};

}  // namespace stashel
