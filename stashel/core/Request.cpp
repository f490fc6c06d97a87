#include "stashel/core/Request.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/Debug.h"
#include "stashel/core/Scheduler.h"

namespace stashel {
namespace {
Request::CallbackId nextCallbackId = 1;  // main thread only; ids stay unique across resets and pooled reuse
}

Request::CallbackId Request::AddCompleted(Callback callback) {
    CallbackId id = nextCallbackId++;
    completed_.push_back({id, std::move(callback)});
    return id;
}

void Request::RemoveCompleted(CallbackId id) {
    std::erase_if(completed_, [id](const Entry& entry) { return entry.id == id; });
}

void Request::FailWithCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        engine::Debug::LogException(e);
        SetResult(Result::Failed, e.what());
    } catch (...) {
        engine::Debug::LogException(std::runtime_error("unknown exception in a request"));
        SetResult(Result::Failed, "unknown exception in a request");
    }
}

void Request::SendRequest() { Scheduler::Enqueue(shared_from_this()); }

void Request::SetResult(Result value, std::optional<std::string> message) {
    progress = 1;
    result = value;
    status = value == Result::Default ? Status::Wait : Status::Complete;
    error = std::move(message);
}

void Request::Cancel() {
    progress = 1;
    result = Result::Cancelled;
    status = Status::Complete;
    error.reset();
}

// Callbacks may add, remove or reset callbacks of this request; the ones registered now run exactly once.
// Out of line, so that completing a request without callbacks stays cheap.
// The snapshot is copied into a list kept for its depth of nesting (a callback may complete another request), so
// that a completion allocates nothing once the lists have grown.
[[gnu::noinline]] void Request::RunCompleted() {
    // Kept for the process, so not in the block pools (which give their memory back once all of it is free).
    static std::vector<std::unique_ptr<std::vector<Entry>>> snapshots;  // main thread only
    static size_t depth = 0;
    if (snapshots.size() <= depth) snapshots.push_back(std::make_unique<std::vector<Entry>>());
    std::vector<Entry>& snapshot = *snapshots[depth];
    snapshot.assign(completed_.begin(), completed_.end());
    ++depth;
    for (auto& entry : snapshot) Guarded([&] { entry.callback(*this); });
    --depth;
    RemoveSnapshot(snapshot);
    snapshot.clear();
}

// The snapshot is removed only where it still stands as one unbroken run; ids are unique, so there is at most one.
void Request::RemoveSnapshot(const std::vector<Entry>& snapshot) {
    Entries& current = completed_;
    auto first = std::find_if(current.begin(), current.end(),
                              [&](const Entry& entry) { return entry.id == snapshot.front().id; });
    if (static_cast<size_t>(current.end() - first) < snapshot.size()) return;
    for (size_t i = 0; i < snapshot.size(); ++i)
        if (first[i].id != snapshot[i].id) return;
    current.erase(first, first + static_cast<std::ptrdiff_t>(snapshot.size()));
}

}  // namespace stashel
