#pragma once
// An event of a screen element (a button's click): listeners run in the order they were added. A listener may add
// or remove listeners while the event runs; those changes take effect from the next run on. Main thread only.
#include <functional>
#include <vector>

namespace engine {

class UIEvent {
public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    void Invoke() {
        auto listeners = listeners_;
        for (auto& listener : listeners) listener();
    }

private:
    std::vector<std::function<void()>> listeners_;
};

}  // namespace engine
