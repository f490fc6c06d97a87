#pragma once
// An asynchronous operation of the asset system. A request is sent to the scheduler, which starts it, updates it once
// per frame and completes it (runs its completion callbacks) within the frame's time slice. Routines can co_await a
// request; they resume on the first frame on which it is complete. Requests always live in std::shared_ptr.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Routine.h"
#include "stashel/core/BlockPool.h"

// Declares the type name of a request type: the key of its scheduler queue. Every concrete request type declares its
// own, so that a derived type never shares the queue of its base. A load table refuses to compile for a type without
// one (NamesItsQueue below), and the scheduler refuses to file a request whose type has none (std::logic_error).
#define STASHEL_REQUEST(Type)                                              \
public:                                                                    \
    static constexpr std::string_view kTypeName = #Type;                   \
    std::string_view TypeName() const override { return kTypeName; }       \
    const std::type_info& TypeNameOwner() const override { return typeid(Type); }

namespace stashel {

class RequestQueue;

class Request : public engine::IWaitable, public std::enable_shared_from_this<Request> {
public:
    enum class Result : int32_t { Default = 0, Success = 1, Failed = 2, Cancelled = 3 };
    enum class Status : int32_t { Wait = 0, Processing = 1, Complete = 2 };

    using Callback = std::function<void(Request&)>;
    using CallbackId = uint64_t;

    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() override = default;

    static constexpr std::string_view kTypeName = "Request";
    virtual std::string_view TypeName() const { return kTypeName; }
    // The type that declared TypeName; a request whose own type is another one inherited its base's name.
    virtual const std::type_info& TypeNameOwner() const { return typeid(Request); }

    Result result = Result::Default;
    Status status = Status::Wait;
    int32_t priority = 0;  // ordering key of the offline queue only
    float progress = 0;
    std::optional<std::string> error;

    // Completion callbacks, invoked in registration order. The id removes exactly the callback it was given for.
    CallbackId AddCompleted(Callback callback);
    void RemoveCompleted(CallbackId id);
    void ClearCompleted() { completed_.clear(); }
    size_t completedCount() const { return completed_.size(); }
    // A callback that receives the request as its derived type, for request types that offer typed callbacks.
    template <class Derived, class F>
    CallbackId AddCompletedAs(F&& callback) {
        return AddCompleted([cb = std::forward<F>(callback)](Request& request) { cb(static_cast<Derived&>(request)); });
    }

    // Hands the request to the scheduler. Does nothing while the request is already waiting in or run by a queue.
    void SendRequest();
    // Wait -> Processing and OnStart; nothing in any other state.
    void Start() {
        if (status != Status::Wait) return;
        status = Status::Processing;
        Guarded([this] { OnStart(); });
    }
    // OnUpdated unless complete; false when complete.
    bool Update() {
        if (status == Status::Complete) return false;
        Guarded([this] { OnUpdated(); });
        return true;
    }
    // Complete with the result (Default puts the request back to Wait), progress 1, error = message.
    void SetResult(Result value, std::optional<std::string> message);
    void SetResult(Result value) {  // no message: error absent
        progress = 1;
        result = value;
        status = value == Result::Default ? Status::Wait : Status::Complete;
        error.reset();
    }
    void Cancel();
    // OnCompleted, then the callbacks registered at this moment. An exception from any of them fails the request
    // with its text; the remaining callbacks still run.
    void Complete() {
        Guarded([this] { OnCompleted(); });
        if (!completed_.empty()) RunCompleted();
    }
    virtual void Reset() {
        progress = 0;
        ClearCompleted();
        result = Result::Default;
        status = Status::Wait;
        error.emplace();
    }
    bool isDone() const { return status == Status::Complete; }
    // Waiting in or run by a queue: its queue has not delivered its completion yet.
    bool inQueue() const { return filed_; }

    bool MoveNext() override { return status != Status::Complete; }

protected:
    // The request's own shared pointer. While its queue completes it, this hands over the queue's own reference
    // (the queue lets go of the request after the completion anyway), so the caller must keep the request alive
    // through the rest of its completion; otherwise it is a new reference.
    std::shared_ptr<Request> Self() {
        if (completing_ && completing_->get() == this) return std::move(*completing_);
        return shared_from_this();
    }

    virtual void OnStart() {}
    virtual void OnUpdated() {}
    virtual void OnCompleted() {}

private:
    friend class RequestQueue;
    friend class Scheduler;

    struct Entry {
        CallbackId id;
        Callback callback;
    };
    using Entries = std::vector<Entry, PoolAllocator<Entry>>;
    // Runs one of the request's own operations; an exception fails the request instead of escaping.
    template <class F>
    void Guarded(F&& operation) {
        try {
            operation();
        } catch (...) {
            FailWithCurrentException();
        }
    }
    // Logs the exception being handled and fails the request with its text.
    [[gnu::cold]] void FailWithCurrentException();
    void RunCompleted();
    void RemoveSnapshot(const std::vector<Entry>& snapshot);

    // Its storage is kept through resets; a load's single callback takes a block from the pools.
    Entries completed_;
    RequestQueue* queue_ = nullptr;  // the queue of its type, found when first filed (queues live for good)
    // The reference by which a queue holds the request it is completing now (main thread only).
    static inline std::shared_ptr<Request>* completing_ = nullptr;
    bool filed_ = false;             // waiting in or run by a queue; last, so derived types can use the padding
};

// Whether request type T declares its own queue name (STASHEL_REQUEST) instead of inheriting the one of its base.
// The pointer to an inherited member function is a pointer to a member of the base that declared it.
template <class T>
concept NamesItsQueue = std::is_same_v<decltype(&T::TypeName), std::string_view (T::*)() const>;

}  // namespace stashel
