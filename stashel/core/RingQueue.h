#pragma once
// A double-ended queue on one growing ring buffer. Unlike std::deque it keeps its storage when it drains, so a queue
// that is filled and emptied every frame allocates nothing once it has reached its working size.
#include <cstddef>
#include <utility>
#include <vector>

namespace stashel {

template <class T>
class RingQueue {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    // The i-th element from the front.
    T& operator[](size_t i) { return slots_[Wrap(head_ + i)]; }
    const T& operator[](size_t i) const { return slots_[Wrap(head_ + i)]; }

    template <class U>
    void push_back(U&& value) {
        if (size_ == slots_.size()) Grow();
        slots_[Wrap(head_ + size_)] = std::forward<U>(value);
        ++size_;
    }
    template <class U>
    void push_front(U&& value) {
        if (size_ == slots_.size()) Grow();
        head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
        slots_[head_] = std::forward<U>(value);
        ++size_;
    }
    // Takes the front element out; the queue must not be empty.
    T pop_front() {
        T value = std::move(slots_[head_]);
        slots_[head_] = T();
        head_ = Wrap(head_ + 1);
        --size_;
        return value;
    }
    void clear() {
        while (!empty()) pop_front();
        head_ = 0;
    }

private:
    size_t Wrap(size_t index) const { return index >= slots_.size() ? index - slots_.size() : index; }

    void Grow() {
        std::vector<T> bigger(slots_.empty() ? 16 : slots_.size() * 2);
        for (size_t i = 0; i < size_; ++i) bigger[i] = std::move(slots_[Wrap(head_ + i)]);
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
};

}  // namespace stashel
