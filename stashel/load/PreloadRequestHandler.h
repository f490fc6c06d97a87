#pragma once
// The strategy of a preload (PreloadRequest.h). Main thread only.
namespace stashel {

class PreloadRequestHandler {
public:
    virtual ~PreloadRequestHandler() = default;
    // Once, when the request starts.
    virtual void OnStart() = 0;
    // Every scheduler pass while the request is not complete.
    virtual void Update() = 0;
    // Gives back what OnStart took; when the request is disposed.
    virtual void Dispose() = 0;
    // Finishes the preload within the call and completes the request.
    virtual void WaitForCompletion() = 0;
};

}  // namespace stashel
