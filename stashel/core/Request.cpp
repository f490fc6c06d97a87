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

template <class F>
void Request::Guarded(F&& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        engine::Debug::LogException(e);
        SetResult(Result::Failed, e.what());
    } catch (...) {
        engine::Debug::LogException(std::runtime_error("unknown exception in a request"));
        SetResult(Result::Failed, "unknown exception in a request");
    }
}

void Request::SendRequest() { Scheduler::Enqueue(shared_from_this()); }

void Request::Start() {
    if (status != Status::Wait) return;
    status = Status::Processing;
    Guarded([this] { OnStart(); });
}

bool Request::Update() {
    if (status == Status::Complete) return false;
    Guarded([this] { OnUpdated(); });
    return true;
}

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

void Request::Complete() {
    Guarded([this] { OnCompleted(); });
    if (!completed_.empty()) RunCompleted();
}

// Callbacks may add, remove or reset callbacks of this request; the ones registered now run exactly once.
// Out of line, so that completing a request without callbacks stays cheap.
[[gnu::noinline]] void Request::RunCompleted() {
    auto snapshot = completed_;
    for (auto& entry : snapshot) Guarded([&] { entry.callback(*this); });
    RemoveSnapshot(snapshot);
}

// The snapshot is removed only where it still stands as one unbroken run; ids are unique, so there is at most one.
void Request::RemoveSnapshot(const std::vector<Entry>& snapshot) {
    auto first = std::find_if(completed_.begin(), completed_.end(),
                              [&](const Entry& entry) { return entry.id == snapshot.front().id; });
    if (static_cast<size_t>(completed_.end() - first) < snapshot.size()) return;
    for (size_t i = 0; i < snapshot.size(); ++i)
        if (first[i].id != snapshot[i].id) return;
    completed_.erase(first, first + static_cast<std::ptrdiff_t>(snapshot.size()));
}

void Request::Reset() {
    progress = 0;
    completed_.clear();
    result = Result::Default;
    status = Status::Wait;
    error.emplace();
}

}  // namespace stashel
