#pragma once
// A plain callback run inside the scheduler's frame run instead of at once. Finished action requests go back to a
// pool, and the callback's capture is kept inside the request (up to a shared owner and two pointers), so deferring
// a callback allocates nothing once the pool is warm.
// Main thread only.
#include <memory>

#include "stashel/core/Request.h"
#include "stashel/core/SmallAction.h"

namespace stashel {

class ActionRequest final : public Request {
    STASHEL_REQUEST(ActionRequest)
private:
    bool pooled_ = false;  // first, so that it fits in the padding at the end of Request

public:
    SmallAction action;

    // Takes a request from the pool (oldest first) or makes one, resets it, stores the action and sends it.
    static std::shared_ptr<ActionRequest> CallAsync(SmallAction action);
    // Puts a request into the pool; one already there is not added again, and one still in its queue goes there
    // when its queue has completed it.
    static void Remove(std::shared_ptr<ActionRequest> request);
    static size_t PoolSize();

protected:
    void OnStart() override;
    // Back in the pool before the completion callbacks run.
    void OnCompleted() override;
};

}  // namespace stashel
