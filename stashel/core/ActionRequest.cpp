#include "stashel/core/ActionRequest.h"

#include "stashel/core/RingQueue.h"

namespace stashel {
namespace {
RingQueue<std::shared_ptr<ActionRequest>>& pool() {
    static RingQueue<std::shared_ptr<ActionRequest>> instance;
    return instance;
}
}  // namespace

std::shared_ptr<ActionRequest> ActionRequest::CallAsync(std::function<void()> action) {
    auto& free = pool();
    auto request = free.empty() ? std::make_shared<ActionRequest>() : free.pop_front();
    request->pooled_ = false;
    request->Reset();
    request->action = std::move(action);
    request->SendRequest();
    return request;
}

void ActionRequest::Remove(const std::shared_ptr<ActionRequest>& request) {
    if (!request || request->pooled_) return;
    request->pooled_ = true;
    pool().push_back(request);
}

size_t ActionRequest::PoolSize() { return pool().size(); }

void ActionRequest::OnStart() {
    if (action) action();
    SetResult(Result::Success);
}

void ActionRequest::OnCompleted() { Remove(std::static_pointer_cast<ActionRequest>(shared_from_this())); }

}  // namespace stashel
