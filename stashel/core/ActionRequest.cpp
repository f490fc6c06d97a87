#include "stashel/core/ActionRequest.h"

#include "stashel/core/RingQueue.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/Scheduler.h"

namespace stashel {
namespace {
RingQueue<std::shared_ptr<ActionRequest>>& Pool() { return Runtime::Get().scheduler.actions; }
}  // namespace

std::shared_ptr<ActionRequest> ActionRequest::CallAsync(SmallAction action) {
    auto& pool = Pool();
    if (pool.empty()) pool.push_back(std::make_shared<ActionRequest>());
    ActionRequest& request = *pool.front();
    request.pooled_ = false;
    request.Reset();
    request.action.swap(action);  // the previous action goes with the parameter
    // Filed from its pool slot, so that the scheduler's copy is not read back from a pointer written a moment ago
    // (that read stalls); SendRequest without looking up its own shared pointer.
    Scheduler::Enqueue(pool.front());
    return pool.pop_front();
}

void ActionRequest::Remove(std::shared_ptr<ActionRequest> request) {
    // One still in its queue has an action to run or a completion to deliver: pooled now, the next CallAsync would
    // reset it and put its own action in place of that one. Its queue pools it once it has completed it.
    if (!request || request->pooled_ || request->inQueue()) return;
    request->pooled_ = true;
    Pool().push_back(std::move(request));
}

size_t ActionRequest::PoolSize() { return Pool().size(); }

void ActionRequest::OnStart() {
    if (action) action();
    SetResult(Result::Success);
}

void ActionRequest::OnCompleted() {
    if (pooled_) return;
    pooled_ = true;
    Pool().push_back(std::static_pointer_cast<ActionRequest>(Self()));
}

}  // namespace stashel
