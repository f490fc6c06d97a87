/*
 * Runs a stack of coroutine frames: Step resumes the innermost one, pushes a child it awaited,
 * pops one that ended and stops at the first real wait, which Ready then tests. The Coroutine owns
 * the frames on its stack, and running_ and stopped_ keep a body that calls Stop on itself from
 * being destroyed while it runs.
 */
#include "engine/Routine.h"

#include <stdexcept>

#include "engine/Debug.h"
#include "engine/Time.h"

namespace engine {

namespace detail {
long CurrentFrame() { return Time::frameCount(); }
double CurrentGameTime() { return Time::time(); }
}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

Coroutine::Coroutine(Routine routine, const Object* owner) : owner_(owner) {
    if (auto handle = routine.Release()) frames_.push_back(handle);
    if (frames_.empty()) finished_ = true;
}

Coroutine::~Coroutine() { DestroyFrames(); }

void Coroutine::Step() {
    if (finished_ || running_) return;
    running_ = true;
    while (!frames_.empty() && !stopped_) {
        auto top = frames_.back();
        auto& promise = top.promise();
        // Drops the condition or shared waitable of the wait that just ended, before the body can
        // set a new one.
        promise.wait = {};
        top.resume();
        if (stopped_) break;
        if (promise.child) {
            frames_.push_back(std::exchange(promise.child, {}));
            continue;
        }
        if (!top.done()) break;  // waiting for something
        // Copied out first, because destroy() frees the promise that holds it.
        auto error = promise.exception;
        frames_.pop_back();
        top.destroy();
        if (!error) continue;
        if (!frames_.empty()) {
            // The parent's co_await rethrows this on the next turn of the loop, so the parent can
            // catch it.
            frames_.back().promise().childException = error;
            continue;
        }
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Debug::LogException(e, owner_);
        } catch (...) {
            Debug::LogException(std::runtime_error("unknown exception in a routine"), owner_);
        }
    }
    running_ = false;
    if (stopped_ || frames_.empty()) {
        DestroyFrames();
        finished_ = true;
    }
}

bool Coroutine::Ready() const {
    if (finished_ || frames_.empty()) return false;
    const detail::Wait& wait = frames_.back().promise().wait;
    // A wait begun in frame 10 is not examined before frame 11, even for zero seconds.
    if (Time::frameCount() <= wait.frame) return false;
    switch (wait.kind) {
        case detail::Wait::Kind::None:
        case detail::Wait::Kind::Frame:
            return true;
        case detail::Wait::Kind::Seconds:
            return Time::time() >= wait.until;
        case detail::Wait::Kind::Condition:
            return !wait.condition || wait.condition();
        case detail::Wait::Kind::Waitable:
            return !wait.waitable || !wait.waitable->MoveNext();
    }
    return true;
}

void Coroutine::Stop() {
    if (finished_) return;
    stopped_ = true;
    if (running_) return;  // Step() tears down once the body has suspended
    DestroyFrames();
    finished_ = true;
}

void Coroutine::DestroyFrames() {
    while (!frames_.empty()) {
        // Innermost first, and off the stack before its destructors run.
        auto handle = frames_.back();
        frames_.pop_back();
        handle.destroy();
    }
}

}  // namespace engine
