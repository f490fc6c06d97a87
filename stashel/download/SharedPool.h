#pragma once
// A pool of reusable objects handed out as shared pointers. An object returns to the pool only when its last holder
// lets it go, so nobody who still holds one ever sees it reused for something else. T provides `bool Recyclable()`
// (false: delete instead of pooling) and `void Recycle()` (drop what it still references).
// Any thread: the pooled list is guarded by `State::mutex`, so the last holder may let go on any thread (Recycle
// then runs on that thread).
#include <deque>
#include <memory>
#include <mutex>

namespace stashel {

template <class T>
class SharedPool {
public:
    SharedPool() : state_(std::make_shared<State>()) {}

    // The oldest pooled object, or nothing when the pool is empty.
    std::shared_ptr<T> TakePooled() {
        std::unique_ptr<T> item;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->items.empty()) return nullptr;
            item = std::move(state_->items.front());
            state_->items.pop_front();
        }
        return Share(std::move(item));
    }
    // A new object that returns to this pool when it is let go.
    std::shared_ptr<T> Share(std::unique_ptr<T> item) {
        std::weak_ptr<State> pool = state_;
        return std::shared_ptr<T>(item.release(), [pool](T* object) {
            std::unique_ptr<T> owned(object);
            auto state = pool.lock();
            if (!state || !owned->Recyclable()) return;
            owned->Recycle();
            std::lock_guard lock(state->mutex);
            state->items.push_back(std::move(owned));
        });
    }
    size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->items.size();
    }
    void Clear() {
        std::deque<std::unique_ptr<T>> items;
        std::lock_guard lock(state_->mutex);
        items.swap(state_->items);
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::unique_ptr<T>> items;  // guarded by `mutex`
    };
    std::shared_ptr<State> state_;
};

}  // namespace stashel
