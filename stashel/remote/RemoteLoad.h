#pragma once
// What the remote loads (images, avatar parts, bytes) share: a reference-counted load of an address, keyed by the
// address as given, that counts its address in References, knows whether the address is remote and a zip, and
// hands its start, its scheduler passes and a synchronous finish to its strategy. Ending the load lets the strategy
// go of its connections at once. A load ends once: an end that arrives after it is done (after Request::Cancel)
// changes nothing, and its completion, which a cancelled load gets too, lets the strategy go of whatever still
// runs. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "stashel/load/LoadRequest.h"
#include "stashel/load/References.h"
#include "stashel/remote/RemoteAddress.h"

namespace stashel {

template <class Handler>
class RemoteLoad : public LoadRequest {
public:
    std::unique_ptr<Handler> handler;
    bool isLocalUrl = false;  // the address does not begin with "https://"
    bool isZip = false;       // the address ends with ".zip"

    // Ends the load with its result (progress 1, the error text on a failure) and lets the strategy go of its
    // connections and transfer; what the load produced stays.
    void End(Result value, std::optional<std::string> message = std::nullopt) {
        if (isDone()) return;
        if (value == Result::Success)
            SetResult(value);
        else
            SetResult(value, std::move(message));
        if (handler) handler->Dispose();
    }

    void LoadAsync() override {
        References::Retain(path);
        LoadRequest::LoadAsync();
    }
    void Release() override {
        if (refCount() >= 1) References::Release(path);
        LoadRequest::Release();
    }

protected:
    // The fields of a reset request for a load of `address`.
    void SetUp(const std::string& address) {
        isLocalUrl = !RemoteAddress::IsRemote(address);
        isZip = RemoteAddress::IsZip(address);
        path = address;
    }
    // Lets the strategy go and clears the fields; the type clears what it produced and pools the request.
    void DisposeLoad() {
        if (handler) handler->Dispose();
        handler.reset();
        isLocalUrl = false;
        isZip = false;
    }

    void OnStart() override {
        if (handler) handler->OnStart();
    }
    void OnUpdated() override {
        if (handler) handler->Update();
    }
    void OnWaitForCompletion() override {
        if (handler) handler->WaitForCompletion();
    }
    void OnCompleted() override {
        if (handler) handler->Dispose();
    }
};

}  // namespace stashel
