#pragma once
// Routines: C++20 coroutines that the frame loop resumes once per frame. A routine may co_await
//   NextFrame{}                 the next frame;
//   WaitForSeconds{s}           until s seconds of game time have passed (at least one frame);
//   WaitUntil{condition}        until the condition holds, checked once per frame;
//   a waitable (IWaitable& or std::shared_ptr<T> of one) until its MoveNext() is false, checked once per frame
//                               from the next frame on (a waitable that is already done does not suspend);
//   another Routine             run as a child, at once; the parent goes on when the child has ended;
//   a started Coroutine         (shared_ptr) until it has ended.
// Children are resumed from a loop, never by nesting calls, so a long chain of children never grows the stack.
// A lambda with captures must outlive the routine it returns; prefer member functions and by-value parameters.
// Main thread only: routines are resumed by the frame loop.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Anything a routine can wait for: MoveNext() is true while it is still running.
class IWaitable {
public:
    virtual ~IWaitable() = default;
    virtual bool MoveNext() = 0;
};

struct NextFrame {};
struct WaitForSeconds {
    double seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};

namespace detail {
long CurrentFrame();
double CurrentGameTime();

struct Wait {
    enum class Kind { None, Frame, Seconds, Condition, Waitable };
    Kind kind = Kind::None;
    long frame = 0;      // frame in which the wait began; nothing resumes before the next one
    double until = 0;    // game time, for Seconds
    std::function<bool()> condition;
    IWaitable* waitable = nullptr;
    std::shared_ptr<void> keepAlive;  // holds a shared waitable for as long as the wait lasts
};
}  // namespace detail

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        detail::Wait wait;
        Handle child;                        // a child routine waiting to be pushed by the runner
        std::exception_ptr exception;        // what escaped this routine's body
        std::exception_ptr childException;   // what escaped a child; rethrown where the child was awaited

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }

        struct WaitAwaiter {
            promise_type* promise;
            detail::Wait wait;
            bool await_ready() const noexcept { return false; }
            void await_suspend(Handle) { promise->wait = std::move(wait); }
            void await_resume() const noexcept {}
        };
        WaitAwaiter await_transform(NextFrame) {
            detail::Wait w;
            w.kind = detail::Wait::Kind::Frame;
            w.frame = detail::CurrentFrame();
            return {this, std::move(w)};
        }
        WaitAwaiter await_transform(WaitForSeconds s) {
            detail::Wait w;
            w.kind = detail::Wait::Kind::Seconds;
            w.frame = detail::CurrentFrame();
            w.until = detail::CurrentGameTime() + s.seconds;
            return {this, std::move(w)};
        }
        WaitAwaiter await_transform(WaitUntil u) {
            detail::Wait w;
            w.kind = detail::Wait::Kind::Condition;
            w.frame = detail::CurrentFrame();
            w.condition = std::move(u.condition);
            return {this, std::move(w)};
        }

        struct WaitableAwaiter {
            promise_type* promise;
            IWaitable* waitable;
            std::shared_ptr<void> keepAlive;
            bool await_ready() const { return !waitable || !waitable->MoveNext(); }
            void await_suspend(Handle) {
                promise->wait.kind = detail::Wait::Kind::Waitable;
                promise->wait.frame = detail::CurrentFrame();
                promise->wait.waitable = waitable;
                promise->wait.keepAlive = std::move(keepAlive);
            }
            void await_resume() const noexcept {}
        };
        template <class T>
            requires std::is_base_of_v<IWaitable, T>
        WaitableAwaiter await_transform(T& waitable) {
            return {this, &waitable, nullptr};
        }
        template <class T>
            requires std::is_base_of_v<IWaitable, T>
        WaitableAwaiter await_transform(const std::shared_ptr<T>& waitable) {
            return {this, waitable.get(), waitable};
        }

        struct ChildAwaiter {
            promise_type* promise;
            Handle child;
            bool await_ready() const noexcept { return !child; }
            void await_suspend(Handle) { promise->child = child; }
            void await_resume() {
                if (auto e = std::exchange(promise->childException, nullptr)) std::rethrow_exception(e);
            }
        };
        ChildAwaiter await_transform(Routine&& routine) { return {this, routine.Release()}; }
    };

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the frame to its new owner (the runner).
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

class Object;

// A started routine with its stack of child frames. Owned by the component that started it (and listed by the
// player's scene, which resumes it); can be awaited, and stopped. Its owner names the routine's log lines.
class Coroutine : public IWaitable {
public:
    explicit Coroutine(Routine routine, const Object* owner);
    ~Coroutine() override;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    bool finished() const { return finished_; }
    bool MoveNext() override { return !finished_; }
    const Object* owner() const { return owner_; }

    // Resumes the routine until it waits or ends.
    void Step();
    // Whether the innermost frame's wait is over (checked once per frame by the player).
    bool Ready() const;
    // Ends the routine: at once, or when it next waits if it is running now.
    void Stop();

private:
    void DestroyFrames();
    std::vector<Routine::Handle> frames_;
    const Object* owner_;
    bool running_ = false;
    bool stopped_ = false;
    bool finished_ = false;
};

}  // namespace engine
