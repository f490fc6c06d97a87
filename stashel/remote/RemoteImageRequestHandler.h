#pragma once
// The strategy behind a remote image load (RemoteImageRequest): the request forwards its start, each scheduler
// pass and a synchronous finish to it, and lets it go when the load ends or is disposed. Main thread only.
namespace stashel {

class RemoteImageRequestHandler {
public:
    virtual ~RemoteImageRequestHandler() = default;
    virtual void OnStart() = 0;
    virtual void Update() = 0;
    // Lets go of connections, the transfer and bytes waiting to be decoded; the loaded textures stay. Idempotent.
    virtual void Dispose() = 0;
    // Ends the load within the call.
    virtual void WaitForCompletion() = 0;
};

}  // namespace stashel
