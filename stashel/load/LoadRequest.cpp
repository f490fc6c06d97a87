/*
 * Moves a load into its scheduler queue when its reference count leaves zero, and to the recycler
 * when it returns there.
 */
#include "stashel/load/LoadRequest.h"

#include <string>

#include "stashel/core/ActionRequest.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Recycler.h"

namespace stashel {

void LoadRequest::LoadAsync() {
    if (_refCount <= 0) {
        SendRequest();
        Recycler::CancelRecycle(this);
    } else if (isDone()) {
        // The captured handle keeps the request alive until the scheduled action has run.
        ActionRequest::CallAsync([self = SelfAs()] { self->Complete(); });
    }
    ++_refCount;
}

void LoadRequest::Release() {
    if (_refCount == 0) {
        Logger::E("Release " + path + " too many times " + std::to_string(_refCount) + ".");
        return;
    }
    if (--_refCount <= 0) Recycler::RecycleAsync(SelfAs());
}

void LoadRequest::WaitForCompletion() {
    if (isDone()) return;
    if (status == Status::Wait) Start();
    OnWaitForCompletion();
}

}  // namespace stashel
