#pragma once
// The completion callbacks of a download: added (and removed) one by one, or set to a single one; invoking them
// removes exactly the callbacks that were invoked, so one added during the invocation stays for the next end.
// Main thread only.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace stashel {

template <class T>
class CompletionCallbacks {
public:
    using Callback = std::function<void(T&)>;
    using Id = uint64_t;

    Id Add(Callback callback) {
        entries_.push_back({++lastId_, std::move(callback)});
        return lastId_;
    }
    void Remove(Id id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    // Replaces every callback with this one.
    Id Set(Callback callback) {
        entries_.clear();
        return Add(std::move(callback));
    }
    void Clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

    void Invoke(T& subject) {
        if (entries_.empty()) return;
        std::vector<Entry> snapshot = entries_;
        for (auto& entry : snapshot) entry.callback(subject);
        std::erase_if(entries_, [&](const Entry& e) {
            return std::any_of(snapshot.begin(), snapshot.end(), [&](const Entry& s) { return s.id == e.id; });
        });
    }

private:
    struct Entry {
        Id id;
        Callback callback;
    };
    std::vector<Entry> entries_;
    Id lastId_ = 0;
};

}  // namespace stashel
